import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MainPage } from '../../src/app/MainPage';
import { ConnectForm } from '../../src/app/connect/ConnectForm';
import { installFakeHost, removeFakeHost } from './support/fakeInternals';

const booting = { ready: false, instanceUrl: '', managedByApp: true, message: 'Lokales ERP wird gestartet…', error: null };
const ready = { ready: true, instance_url: 'http://127.0.0.1:3000', managed_by_app: true, message: 'ERP bereit.', error: null };

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const hostWith = (status: () => unknown) =>
  installFakeHost({
    get_erp_boot_status: status,
    setup_package_version: () => '1.1.0',
    setup_check_update: () => ({ current: '1.1.0', available: '1.1.0', updateAvailable: false }),
  });

const connectView = () => screen.findByLabelText('Instanz-Domain');

describe('MainPage boot status', () => {
  it('shows the boot view while the app boots its ERP, then follows the events', async () => {
    const host = hostWith(() => booting);
    render(<MainPage />);
    await screen.findByText('Lokales ERP wird gestartet…');
    expect(screen.getByTestId('boot-spinner')).toBeTruthy();
    await waitFor(() => expect(host.listeners('erp-boot')).toBe(1));

    act(() => host.emit('erp-boot', { ...booting, message: 'Warte auf Port 3000…', error: 'ERP-Ordner nicht gefunden.' }));
    expect(screen.getByText('Warte auf Port 3000…')).toBeTruthy();
    expect(screen.getByText('ERP-Ordner nicht gefunden.')).toBeTruthy();
    expect(screen.getByText('Manuell starten')).toBeTruthy();
    expect(screen.queryByTestId('boot-spinner')).toBeNull();

    act(() => host.emit('erp-boot', null));
    expect(screen.getByText('Warte auf Port 3000…')).toBeTruthy();

    act(() => host.emit('erp-boot', ready));
    await connectView();
  });

  it('takes over an open application view and builds it anew afterwards', async () => {
    localStorage.setItem('instanceUrl', 'http://127.0.0.1:3000');
    const host = hostWith(() => ({ ...ready, managedByApp: false, message: 'Thin' }));
    vi.stubGlobal('fetch', vi.fn(async () => new Response('{"success":true,"data":{"name":"Acme"}}')));
    render(<MainPage />);
    await screen.findByTitle('Calvex');
    await waitFor(() => expect(host.listeners('erp-boot')).toBe(1));
    act(() => host.emit('erp-boot', booting));
    expect(screen.getByTestId('boot-screen')).toBeTruthy();
    act(() => host.emit('erp-boot', { ...booting, managedByApp: false }));
    expect(await screen.findByTitle('Calvex')).toBeTruthy();
  });

  it('falls back to the thin-client status when the command fails', async () => {
    hostWith(() => {
      throw 'state not managed';
    });
    render(<MainPage />);
    await connectView();
  });

  it('ends the subscription when the page goes away', async () => {
    const host = hostWith(() => ready);
    const { unmount } = render(<MainPage />);
    await waitFor(() => expect(host.listeners('erp-boot')).toBe(1));
    unmount();
    await waitFor(() => expect(host.listeners('erp-boot')).toBe(0));
  });
});

describe('MainPage connecting', () => {
  const healthy = (branding: (url: string) => Promise<Response>) =>
    vi.fn(async (input: string | URL) => {
      const url = String(input);
      if (url.endsWith('/api/health')) return new Response('{}');
      return branding(url);
    });
  const named = (name: string) => new Response(JSON.stringify({ success: true, data: { name } }));

  it('clears the sign-in keys on a successful connect', async () => {
    localStorage.setItem('desktopToken', 'tok');
    localStorage.setItem('desktopUserEmail', 'a@b.c');
    vi.stubGlobal('fetch', healthy(async () => named('Acme')));
    render(<MainPage />);
    fireEvent.change(await connectView(), { target: { value: 'acme.example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verbinden' }));
    await screen.findByTitle('Calvex');
    expect(localStorage.getItem('desktopToken')).toBeNull();
    expect(localStorage.getItem('desktopUserEmail')).toBeNull();
    expect(localStorage.getItem('instanceUrl')).toBe('https://acme.example.com');
  });

  it('drops a branding answer that arrives after the instance changed again', async () => {
    localStorage.setItem('instanceUrl', 'https://old.example.com');
    let answerOld: (r: Response) => void = () => undefined;
    vi.stubGlobal(
      'fetch',
      healthy((url) =>
        url.startsWith('https://old.')
          ? new Promise<Response>((resolve) => (answerOld = resolve))
          : Promise.resolve(named('Neu GmbH')),
      ),
    );
    render(<MainPage />);
    await screen.findByTitle('Calvex');
    fireEvent.click(screen.getByTitle('Instanz trennen'));
    fireEvent.change(await connectView(), { target: { value: 'new.example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verbinden' }));
    await waitFor(() => expect(screen.getByTestId('tenant-name').textContent).toBe('Neu GmbH'));
    await act(async () => answerOld(named('Alt GmbH')));
    expect(screen.getByTestId('tenant-name').textContent).toBe('Neu GmbH');
  });
});

describe('MainPage stored address', () => {
  it('keeps a stored text of blanks and shows the connect view', async () => {
    localStorage.setItem('instanceUrl', '   ');
    render(<MainPage />);
    await connectView();
    expect(localStorage.getItem('instanceUrl')).toBe('   ');
  });

  it.each([
    ['a name', { name: 'Muster GmbH' }, 'Muster GmbH'],
    ['an empty name', { name: '' }, 'Mein Event Team'],
    ['no name', { logoUrl: 'x.svg' }, 'Mein Event Team'],
  ])('names the tenant from a branding answer with %s', async (_case, data, shown) => {
    localStorage.setItem('instanceUrl', 'https://mein-event-team.calvex.cloud');
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ success: true, data }))));
    render(<MainPage />);
    await waitFor(() => expect(screen.getByTestId('tenant-name').textContent).toBe(shown));
  });
});

describe('ConnectForm', () => {
  it('asks for an address when nothing usable was typed', async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    render(<ConnectForm onSuccess={vi.fn()} />);
    fireEvent.change(screen.getByLabelText('Instanz-Domain'), { target: { value: '  /api/gateway/ ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verbinden' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Bitte die URL deiner Calvex-Instanz eingeben.');
    expect(fetchMock).not.toHaveBeenCalled();
    expect(localStorage.getItem('instanceUrl')).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(screen.getByLabelText('Instanz-Domain')));
  });

  it('disables input and button while verifying and forgets a failed address', async () => {
    let answer: (r: Response) => void = () => undefined;
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))));
    const onSuccess = vi.fn();
    render(<ConnectForm onSuccess={onSuccess} />);
    fireEvent.change(screen.getByLabelText('Instanz-Domain'), { target: { value: 'acme.example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verbinden' }));
    const button = await screen.findByRole('button', { name: /Verbindung wird geprüft…/ });
    expect(button).toHaveProperty('disabled', true);
    expect(screen.getByLabelText('Instanz-Domain')).toHaveProperty('disabled', true);
    expect(localStorage.getItem('instanceUrl')).toBe('https://acme.example.com');
    await act(async () => answer(new Response('', { status: 500 })));
    expect((await screen.findByRole('alert')).textContent).toBe('HTTP Fehler: 500 -');
    expect(localStorage.getItem('instanceUrl')).toBeNull();
    expect(screen.getByLabelText('Instanz-Domain')).toHaveProperty('value', 'acme.example.com');
    expect(screen.getByLabelText('Instanz-Domain')).toHaveProperty('disabled', false);
    expect(onSuccess).not.toHaveBeenCalled();
  });

  it('puts the focus into the input once a failed check has ended', async () => {
    let answer: (r: Response) => void = () => undefined;
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))));
    render(<ConnectForm onSuccess={vi.fn()} />);
    const field = screen.getByLabelText('Instanz-Domain');
    fireEvent.change(field, { target: { value: 'acme.example.com' } });
    fireEvent.click(screen.getByRole('button', { name: 'Verbinden' }));
    await screen.findByRole('button', { name: /Verbindung wird geprüft…/ });
    expect(document.activeElement).not.toBe(field);
    await act(async () => answer(new Response('', { status: 502 })));
    await screen.findByRole('alert');
    await waitFor(() => expect(document.activeElement).toBe(field));
  });

  it('holds the field\'s focus look while the check has it disabled, only when it had the keyboard', async () => {
    let answer: (r: Response) => void = () => undefined;
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))));
    render(<ConnectForm onSuccess={vi.fn()} />);
    const field = screen.getByLabelText('Instanz-Domain');
    const wrap = field.parentElement!;
    const check = async (focused: boolean) => {
      fireEvent.change(field, { target: { value: 'acme.example.com' } });
      if (focused) field.focus();
      else field.blur();
      fireEvent.click(screen.getByRole('button', { name: 'Verbinden' }));
      await screen.findByRole('button', { name: /Verbindung wird geprüft…/ });
      expect(wrap.classList.contains('login-form-field__input-wrap--held')).toBe(focused);
      await act(async () => answer(new Response('', { status: 502 })));
      await screen.findByRole('alert');
      expect(wrap.classList.contains('login-form-field__input-wrap--held')).toBe(false);
    };
    await check(true);
    await check(false);
  });

  it('shakes once for 480 ms; a second failure meanwhile does not restart it', async () => {
    vi.useFakeTimers();
    render(<ConnectForm onSuccess={vi.fn()} />);
    const card = screen.getByTestId('connect-card');
    const submit = () => fireEvent.submit(screen.getByLabelText('Instanz-Domain').closest('form')!);
    submit();
    expect(card.className).toContain('login-form-card--shake');
    await act(async () => vi.advanceTimersByTime(300));
    submit();
    await act(async () => vi.advanceTimersByTime(180));
    expect(card.className).not.toContain('login-form-card--shake');
  });
});
