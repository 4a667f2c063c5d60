import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppShell } from '../../src/app/shell/AppShell';
import { installFakeHost, removeFakeHost, type CommandHandler } from './support/fakeInternals';

afterEach(() => {
  cleanup();
  removeFakeHost();
  vi.useRealTimers();
});

const newer = { current: '1.1.0', available: '1.2.0', updateAvailable: true, source: 'remote' };
const same = { current: '1.1.0', available: '1.1.0', updateAvailable: false, source: 'package' };

function renderShell(handlers: Record<string, CommandHandler>) {
  const host = installFakeHost({ setup_package_version: () => '1.1.0', may_leave_page: () => true, ...handlers });
  const onDisconnect = vi.fn();
  render(<AppShell instanceUrl="localhost:3000" tenantName="Acme (API Connected)" onDisconnect={onDisconnect} />);
  return { host, onDisconnect };
}

const frame = () => screen.getByTitle('Calvex') as HTMLIFrameElement;
const banner = () => screen.queryByRole('status');
const versionButton = () => within(screen.getByRole('contentinfo')).getByRole('button');

describe('AppShell frame', () => {
  it('frames the normalised origin in a sandbox and follows its load state', async () => {
    renderShell({ setup_check_update: () => same });
    expect(frame().getAttribute('src')).toBe('http://127.0.0.1:3000/');
    expect(frame().getAttribute('sandbox')).toBe(
      'allow-scripts allow-same-origin allow-forms allow-downloads allow-modals allow-popups allow-popups-to-escape-sandbox',
    );
    expect(frame().getAttribute('referrerpolicy')).toBe('no-referrer');
    expect(frame().getAttribute('allow')).toBe('clipboard-read; clipboard-write; fullscreen');
    expect(screen.getByTestId('tenant-name').textContent).toBe('Acme');
    expect(screen.getByTestId('title-host').textContent).toBe('127.0.0.1:3000');
    expect(screen.getByTestId('status-connection').textContent).toContain('Offline');
    expect(screen.getByTestId('frame-loading')).toBeTruthy();

    fireEvent.load(frame());
    expect(screen.getByTestId('status-connection').textContent).toContain('Verbunden');
    expect(screen.queryByTestId('frame-loading')).toBeNull();
  });

  it('reloads with a fresh _ts address and shows Offline until loaded', async () => {
    vi.useFakeTimers({ now: 1_700_000_000_123, toFake: ['Date'] });
    renderShell({ setup_check_update: () => same });
    fireEvent.load(frame());
    fireEvent.click(screen.getByRole('button', { name: 'Neu laden' }));
    await waitFor(() => expect(frame().getAttribute('src')).toBe('http://127.0.0.1:3000/?_ts=1700000000123'));
    expect(screen.getByTestId('status-connection').textContent).toContain('Offline');
  });

  it('signs out in the frame and stays Verbunden while the page loads; a second sign-out loads again', async () => {
    renderShell({ setup_check_update: () => same });
    fireEvent.load(frame());
    fireEvent.click(screen.getByRole('button', { name: 'Abmelden' }));
    await waitFor(() => expect(frame().getAttribute('src')).toBe('http://127.0.0.1:3000/logout'));
    expect(screen.getByTestId('status-connection').textContent).toContain('Verbunden');
    fireEvent.load(frame());
    const first = frame();
    fireEvent.click(screen.getByRole('button', { name: 'Abmelden' }));
    await waitFor(() => expect(frame()).not.toBe(first));
    expect(screen.getByTestId('frame-loading')).toBeTruthy();
  });

  it('hands the disconnect to its owner', async () => {
    const { onDisconnect } = renderShell({ setup_check_update: () => same });
    fireEvent.click(screen.getByTitle('Instanz trennen'));
    await waitFor(() => expect(onDisconnect).toHaveBeenCalledTimes(1));
  });
});

// The three controls that throw the framed page away ask the host first; the page there
// may ask the user, who may choose to stay.
describe('AppShell asks before it leaves the framed page', () => {
  const controls = [
    ['Neu laden', () => screen.getByRole('button', { name: 'Neu laden' })],
    ['Abmelden', () => screen.getByRole('button', { name: 'Abmelden' })],
    ['Trennen', () => screen.getByTitle('Instanz trennen')],
  ] as const;

  // What shows whether the control went on: the frame, its spinner, the disconnect.
  function state(onDisconnect: ReturnType<typeof vi.fn>) {
    return { frame: frame(), src: frame().getAttribute('src'), loading: !!screen.queryByTestId('frame-loading'), disconnects: onDisconnect.mock.calls.length };
  }

  it.each(controls)('%s: staying keeps the frame, its state and the connection as they were', async (_, control) => {
    let answer!: (mayLeave: boolean) => void;
    const { host, onDisconnect } = renderShell({
      setup_check_update: () => same,
      may_leave_page: () => new Promise<boolean>((resolve) => (answer = resolve)),
    });
    fireEvent.load(frame());
    const before = state(onDisconnect);
    fireEvent.click(control());
    await waitFor(() => expect(host.calls.map((c) => c.cmd)).toContain('may_leave_page'));
    // Nothing happens while the question is open, and nothing once the user stays.
    expect(state(onDisconnect)).toEqual(before);
    await act(async () => answer(false));
    expect(state(onDisconnect)).toEqual(before);
  });

  it.each(controls)('%s: leaving goes on; a host that cannot answer does not keep the user', async (_, control) => {
    for (const mayLeave of [() => true, () => Promise.reject('the command ended without an answer')]) {
      const { onDisconnect } = renderShell({ setup_check_update: () => same, may_leave_page: mayLeave });
      fireEvent.load(frame());
      const before = state(onDisconnect);
      fireEvent.click(control());
      await waitFor(() => expect(state(onDisconnect)).not.toEqual(before));
      cleanup();
      removeFakeHost();
    }
  });

  it.each(controls)('%s: in a plain browser there is no host to ask, and the control acts at once', (_, control) => {
    const onDisconnect = vi.fn();
    render(<AppShell instanceUrl="localhost:3000" tenantName="Acme" onDisconnect={onDisconnect} />);
    fireEvent.load(frame());
    const before = state(onDisconnect);
    fireEvent.click(control());
    expect(state(onDisconnect)).not.toEqual(before);
  });
});

describe('AppShell update check', () => {
  it('announces a newer version at start and opens the setup', async () => {
    const { host } = renderShell({ setup_check_update: () => newer, setup_launch_setup: () => null });
    await waitFor(() =>
      expect(screen.getByTestId('update-text').textContent).toBe('Neue Desktop-Version 1.2.0 verfügbar (aktuell 1.1.0).'),
    );
    expect(versionButton().textContent).toBe('Update v1.2.0');
    expect(versionButton().getAttribute('title')).toBe('Update verfügbar: v1.2.0');
    fireEvent.click(screen.getByRole('button', { name: 'Setup öffnen' }));
    await waitFor(() =>
      expect(screen.getByTestId('update-text').textContent).toBe('Setup gestartet — dort kannst du aktualisieren.'),
    );
    expect(host.calls.filter((c) => c.cmd === 'setup_launch_setup')).toHaveLength(1);
  });

  it.each([
    ['the command text', 'Calvex Desktop Setup.exe wurde nicht gefunden.', 'Calvex Desktop Setup.exe wurde nicht gefunden.'],
    ['the fallback for an empty rejection', '', 'Setup nicht gefunden. Bitte Calvex Desktop Setup.exe erneut ausführen.'],
  ])('shows %s when the setup cannot start', async (_case, rejection, shown) => {
    renderShell({
      setup_check_update: () => newer,
      setup_launch_setup: () => {
        throw rejection;
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Setup öffnen' }));
    await waitFor(() => expect(screen.getByTestId('update-text').textContent).toBe(shown));
    expect(screen.getByRole('button', { name: 'Setup öffnen' })).toHaveProperty('disabled', false);
  });

  it('shows a dismissed announcement again after a manual check', async () => {
    renderShell({ setup_check_update: () => newer });
    await screen.findByTestId('update-text');
    fireEvent.click(within(banner()!).getByRole('button', { name: 'Schließen' }));
    expect(banner()).toBeNull();
    fireEvent.click(versionButton());
    await waitFor(() => expect(screen.getByTestId('update-text').textContent).toBe('Version 1.2.0 ist verfügbar.'));
    expect(screen.getByRole('button', { name: 'Setup öffnen' })).toBeTruthy();
  });

  it('says up to date on a manual check, and closing hides the notice', async () => {
    const { host } = renderShell({ setup_check_update: () => same, setup_package_version: () => '1.1.5' });
    await waitFor(() => expect(versionButton().textContent).toBe('v1.1.5'));
    expect(banner()).toBeNull();
    fireEvent.click(versionButton());
    await waitFor(() =>
      expect(screen.getByTestId('update-text').textContent).toBe('Du bist auf dem neuesten Stand (v1.1.0).'),
    );
    expect(screen.queryByRole('button', { name: 'Setup öffnen' })).toBeNull();
    fireEvent.click(within(banner()!).getByRole('button', { name: 'Schließen' }));
    expect(banner()).toBeNull();
    expect(host.calls.filter((c) => c.cmd === 'setup_check_update')).toHaveLength(2);
  });

  it('is silent when the automatic check fails and reports a failed manual check', async () => {
    const { host } = renderShell({
      setup_check_update: () => {
        throw 'denied';
      },
      setup_package_version: () => {
        throw 'denied';
      },
    });
    await waitFor(() => expect(host.calls.some((c) => c.cmd === 'setup_check_update')).toBe(true));
    await act(async () => undefined);
    expect(banner()).toBeNull();
    expect(versionButton().textContent).toBe('v1.1.0');
    expect(versionButton().getAttribute('title')).toBe('Nach Updates suchen');
    fireEvent.click(versionButton());
    await waitFor(() => expect(screen.getByTestId('update-text').textContent).toBe('Update-Prüfung fehlgeschlagen.'));
  });
});
