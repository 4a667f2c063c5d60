import { useEffect, useRef, useState, type CSSProperties, type FormEvent, type MouseEvent as ReactMouseEvent, type PointerEvent } from 'react';
import { CircleAlert, Globe, LoaderCircle, Monitor, Server, Sparkles, WifiOff } from 'lucide-react';
import { ACCENT_COLOR, CLOUD_DOMAIN, wakeMotion } from '../../shared';
import { normalizeInstanceUrl } from '../address';
import { connectErrorMessage, forgetInstanceUrl, storeInstanceUrl, verifyInstance } from '../gateway';
import { rgbTriplet } from './rgbTriplet';
import './connect.css';
import './orbFloat.css';

export const EMPTY_URL_MESSAGE = 'Bitte die URL deiner Calvex-Instanz eingeben.';
const SHAKE_MS = 480;

// What the card shows apart from the field's value, the error and the busy state is the
// same on every render: made once, React skips it when the field's value changes, so a
// key press re-renders the field and not the card around it.
const BORDER_PIECES = ['top', 'bottom', 'left', 'right', 'middle'] as const;
const BORDER = (
  <span aria-hidden="true" className="login-form-border">
    {BORDER_PIECES.map((piece) => (
      <span key={piece} className={`login-form-border__piece login-form-border__piece--${piece}`}>
        <span className="login-form-border__frame">
          <span className="login-form-border__spin" />
        </span>
      </span>
    ))}
  </span>
);
const CARD_TOP = (
  <>
    <div aria-hidden="true" className="login-form-orb login-form-orb--a" />
    <div aria-hidden="true" className="login-form-orb login-form-orb--b" />
    <div className="login-form-header">
      <span className="login-form-badge">
        <Sparkles size={14} />
        Verbindung
      </span>
      <h2 className="mt-4 text-xl font-semibold text-zinc-50">Mit deiner Instanz verbinden</h2>
      <p className="mt-1 text-sm text-zinc-500">Gib die URL deiner Cloud- oder Self-Hosted-Instanz ein.</p>
      <p className="mt-3 flex items-center gap-1.5 text-[11px] text-zinc-600">
        <Monitor size={12} />
        Thin Shell · Live Web UI
      </p>
    </div>
  </>
);
const ACCENT_VARS = {
  '--login-accent': ACCENT_COLOR,
  '--login-accent-rgb': rgbTriplet(ACCENT_COLOR),
} as CSSProperties;
const FIELD_ICON = <Globe className="login-form-field__icon" />;
const FIELD_EXAMPLE = (
  <p className="mt-2 flex items-center gap-1.5 text-[11px] text-zinc-600">
    <Server size={12} />
    Beispiel: <span className="font-mono text-zinc-500">https://firma.{CLOUD_DOMAIN}</span>
  </p>
);
const FOOTNOTE = (
  <p className="flex items-start gap-1.5 text-[11px] leading-relaxed text-zinc-600">
    <CircleAlert size={12} className="mt-0.5 shrink-0" />
    Nach dem Login siehst du die Live-Web-UI deiner Instanz — wie im Browser, nur als installierbare App mit
    Fenster-Steuerung.
  </p>
);

const keepFocus = (event: ReactMouseEvent) => event.preventDefault();

function useShake(): [boolean, () => void] {
  const [shaking, setShaking] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const shake = () => {
    // A failure during a running shake does not restart it.
    if (timer.current) return;
    setShaking(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setShaking(false);
    }, SHAKE_MS);
  };
  return [shaking, shake];
}

// The card's glow follows the pointer anywhere in the window.
function usePointerGlow() {
  const frame = useRef<HTMLDivElement>(null);
  const track = (clientX: number, clientY: number) => {
    const el = frame.current;
    if (!el) return;
    const box = el.getBoundingClientRect();
    el.style.setProperty('--mouse-x', `${clientX - box.left}px`);
    el.style.setProperty('--mouse-y', `${clientY - box.top}px`);
  };
  useEffect(() => {
    const onMove = (event: globalThis.PointerEvent) => track(event.clientX, event.clientY);
    window.addEventListener('pointermove', onMove, { passive: true });
    return () => window.removeEventListener('pointermove', onMove);
  }, []);
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => track(event.clientX, event.clientY);
  return { frame, onPointerMove };
}

export function ConnectForm({
  initialUrl = '',
  onSuccess,
}: {
  initialUrl?: string;
  onSuccess: (origin: string) => void;
}) {
  const [value, setValue] = useState(initialUrl);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Whether the field had the keyboard when the check began: disabled, it loses it, and
  // its look may hold on meanwhile (connect.css).
  const [fieldHeld, setFieldHeld] = useState(false);
  const [shaking, shake] = useShake();
  const [focusRequests, setFocusRequests] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const { frame, onPointerMove } = usePointerGlow();

  useEffect(() => setValue(initialUrl), [initialUrl]);
  // The card greets whoever opens the view: its decorations play for a while, then rest.
  useEffect(() => wakeMotion(), []);

  // The input is disabled while busy, so focus waits until the check has ended.
  useEffect(() => {
    if (focusRequests > 0 && !busy) input.current?.focus();
  }, [focusRequests, busy]);

  const fail = (message: string) => {
    setError(message);
    shake();
    setFocusRequests((n) => n + 1);
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError(null);
    const origin = normalizeInstanceUrl(value);
    if (origin === '') {
      fail(EMPTY_URL_MESSAGE);
      return;
    }
    setFieldHeld(document.activeElement === input.current);
    setBusy(true);
    try {
      storeInstanceUrl(origin);
      await verifyInstance();
      onSuccess(origin);
    } catch (failure) {
      try {
        forgetInstanceUrl();
      } catch {
        // storage unavailable: nothing was kept
      }
      fail(connectErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div
      ref={frame}
      className={`login-form-shell${busy ? ' login-form-shell--checking' : ''}`}
      style={ACCENT_VARS}
      onPointerMove={onPointerMove}
    >
      {BORDER}
      <div className={`login-form-card${shaking ? ' login-form-card--shake' : ''}`} data-testid="connect-card">
        {CARD_TOP}
        <form className="login-form-stagger flex flex-col gap-5 p-8" noValidate onSubmit={submit}>
          {error && (
            <div role="alert" className="login-form-error login-form-error--network">
              <WifiOff size={16} className="mt-px shrink-0" />
              <span>{error}</span>
            </div>
          )}
          <div className="login-form-field">
            <label htmlFor="instance-domain" className="login-form-field__label mb-2 block text-xs font-medium text-zinc-500">
              Instanz-Domain
            </label>
            <div className={`login-form-field__input-wrap${busy && fieldHeld ? ' login-form-field__input-wrap--held' : ''}`}>
              {FIELD_ICON}
              <input
                ref={input}
                id="instance-domain"
                className="login-form-field__input"
                type="url"
                inputMode="url"
                autoComplete="off"
                autoCapitalize="off"
                spellCheck={false}
                disabled={busy}
                placeholder={`https://deine-firma.${CLOUD_DOMAIN}`}
                value={value}
                onChange={(event) => {
                  setValue(event.target.value);
                  setError(null);
                }}
              />
            </div>
            {FIELD_EXAMPLE}
          </div>
          {/* The press leaves the focus in the field: a focus change would fade the field's
              focus look, and where the engine draws without layers each frame of that fade
              repaints the whole view, in the way of the click and the check's requests. */}
          <button type="submit" className="login-form-submit" disabled={busy} onMouseDown={keepFocus}>
            {busy ? (
              <>
                <span aria-hidden="true" className="login-form-submit__ring" />
                <LoaderCircle size={16} className="animate-spin" />
                Verbindung wird geprüft…
                <span aria-hidden="true" className="login-form-submit__progress" />
              </>
            ) : (
              'Verbinden'
            )}
          </button>
          {FOOTNOTE}
        </form>
      </div>
    </div>
  );
}
