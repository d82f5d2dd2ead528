// The brand mark and the letter envelope, drawn in place.

export function BrandMark({ size = 32 }: { size?: number }) {
  return (
    <svg className="brand-mark" width={size} height={size} viewBox="0 0 96 96" aria-hidden="true">
      <defs>
        <linearGradient id="brand-bg" x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#8a6bf5" />
          <stop offset="1" stopColor="#5d3fe0" />
        </linearGradient>
      </defs>
      <rect x="4" y="4" width="88" height="88" rx="28" fill="url(#brand-bg)" />
      <path
        d="M48 22c-9.5 0-16 7.2-16 16.4v9.8c0 3.4-1.3 6.6-3.6 9.1l-2.1 2.2c-1.6 1.7-.4 4.5 1.9 4.5h39.6c2.3 0 3.5-2.8 1.9-4.5l-2.1-2.2a13.2 13.2 0 0 1-3.6-9.1v-9.8C64 29.2 57.5 22 48 22Z"
        fill="#fff"
      />
      <path d="M41 68a7 7 0 0 0 14 0" fill="#fff" />
      <circle cx="66" cy="28" r="8" fill="#d8f36a" />
    </svg>
  );
}

export function EnvelopeArt({ width = 32, height = 26 }: { width?: number; height?: number }) {
  return (
    <svg width={width} height={height} viewBox="0 0 32 26" aria-hidden="true">
      <rect x="1" y="3" width="30" height="22" rx="4" fill="#fff8ee" stroke="#d9c9ad" />
      <path d="M2.5 5.5 16 15.5 29.5 5.5" fill="none" stroke="#d9c9ad" strokeWidth="1.4" strokeLinejoin="round" />
      <circle cx="16" cy="15" r="4.6" fill="#ec5c98" />
      <path d="m13.9 15 1.5 1.5 2.8-2.9" fill="none" stroke="#fff" strokeWidth="1.4" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}
