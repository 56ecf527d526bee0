// The application mark: a cloud with an upward arrow, in lines of the current colour.

export function AppMark({ size = 16, strokeWidth = 2 }: { size?: number; strokeWidth?: number }) {
  return (
    <svg
      className="app-mark"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d="M7 18.5H6.5a4.5 4.5 0 0 1-.6-8.96A6 6 0 0 1 17.6 8.1 5.2 5.2 0 0 1 17.5 18.5H17" />
      <path d="M12 20.5v-8M8.8 15.5 12 12.3l3.2 3.2" />
    </svg>
  );
}
