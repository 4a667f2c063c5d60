import type { ReactNode } from 'react';

// Heading sizes: the welcome view is the largest, options and progress a bit
// smaller, everything else the smallest.
export type HeadingSize = 'welcome' | 'large' | 'normal';

const HEADING_SIZE: Record<HeadingSize, string> = {
  welcome: 'text-[1.75rem]',
  large: 'text-[1.65rem]',
  normal: 'text-[1.55rem]',
};

interface ViewLayoutProps {
  heading: ReactNode;
  headingSize?: HeadingSize;
  subline?: ReactNode;
  buttons: ReactNode;
  spreadButtons?: boolean;
  children: ReactNode;
}

export function ViewLayout({ heading, headingSize = 'normal', subline, buttons, spreadButtons, children }: ViewLayoutProps) {
  return (
    <main className="flex min-h-0 flex-1 flex-col px-10 py-8">
      <h1 className={`setup-title text-center font-bold text-white ${HEADING_SIZE[headingSize]}`}>{heading}</h1>
      {subline !== undefined && <p className="mt-2 text-center text-sm text-zinc-500">{subline}</p>}
      <div className="flex min-h-0 flex-1 flex-col">{children}</div>
      <div className={`flex items-center gap-3 ${spreadButtons ? 'justify-between' : 'justify-end'}`}>{buttons}</div>
    </main>
  );
}

// The centred body column of the message-like views.
export function CenteredBody({ gap = 'normal', children }: { gap?: 'wide' | 'normal'; children: ReactNode }) {
  return (
    <div className={`flex flex-1 flex-col items-center justify-center ${gap === 'wide' ? 'gap-8' : 'gap-6'}`}>
      {children}
    </div>
  );
}

export function BodyText({ width, children }: { width: 'wide' | 'narrow'; children: ReactNode }) {
  return (
    <p className={`text-center text-[15px] leading-relaxed text-zinc-400 ${width === 'wide' ? 'max-w-[28rem]' : 'max-w-[24rem]'}`}>
      {children}
    </p>
  );
}
