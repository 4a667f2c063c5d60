// A reporter for node's test runner that writes one line for each test that did not run
// to its end (skipped, or marked to do), with its reason; nothing for the others.
export default async function* skippedTests(source) {
  for await (const event of source) {
    if (event.type !== 'test:pass' && event.type !== 'test:fail') continue;
    const reason = event.data.skip ?? event.data.todo;
    if (reason === undefined) continue;
    const why = typeof reason === 'string' && reason !== '' ? ` (${reason})` : '';
    yield `${event.data.name}${why}\n`;
  }
}
