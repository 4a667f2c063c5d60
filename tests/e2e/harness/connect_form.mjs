// The application page's connect form as a user fills it in.
import { click, type, waitForText } from './ui.mjs';

// Types the instance's `address` into the connect form once it is shown and clicks connect.
export async function connect(session, address) {
  await waitForText(session, 'label[for="instance-domain"]', 'Instanz-Domain', 'the connect form');
  await type(session, '#instance-domain', address);
  await click(session, 'button.login-form-submit');
}
