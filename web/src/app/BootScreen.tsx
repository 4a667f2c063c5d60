import { BRAND_ASSETS, LOCAL_ERP_LOGIN, LOCAL_ERP_URL } from '../shared';
import { PageFooter } from './connect/ConnectLayout';
import { TitleBar } from './TitleBar';

function ManualStartHelp() {
  return (
    <div className="mt-6 w-full max-w-md rounded-lg border border-neutral-800 bg-neutral-900/80 p-4 text-left text-sm text-neutral-400">
      <p className="mb-2 font-medium text-neutral-200">Manuell starten</p>
      <ol className="list-decimal space-y-1 pl-5">
        <li>
          ERP in <code className="text-emerald-400">tesk-erp-v2</code> starten: <code>npm run dev</code>
        </li>
        <li>App neu starten oder Instanz {LOCAL_ERP_URL} eingeben</li>
        <li>
          Login: {LOCAL_ERP_LOGIN.email} / {LOCAL_ERP_LOGIN.password}
        </li>
      </ol>
    </div>
  );
}

/** Shown while the page starts and while the app boots its local ERP server. */
export function BootScreen({ message, error }: { message: string; error: string | null }) {
  return (
    <div className="flex h-full flex-col bg-[#0a0a0a]" data-testid="boot-screen">
      <TitleBar />
      <div className="flex flex-1 flex-col items-center justify-center px-6 text-center">
        <img
          src={BRAND_ASSETS.icon}
          alt="Calvex"
          className="mb-6 h-16 w-16 rounded-2xl shadow-2xl shadow-emerald-500/20"
        />
        {!error && (
          <div
            className="mb-5 h-8 w-8 animate-spin rounded-full border-2 border-neutral-700 border-t-emerald-500"
            data-testid="boot-spinner"
          />
        )}
        <h1 className="text-lg font-semibold text-white">{message}</h1>
        {error ? (
          <>
            <p className="mt-2 max-w-md text-sm text-red-300">{error}</p>
            <ManualStartHelp />
          </>
        ) : (
          <p className="mt-2 text-sm text-neutral-500">Calvex Desktop wird vorbereitet… Verbinde mit deiner Instanz</p>
        )}
      </div>
      <PageFooter />
    </div>
  );
}
