import { iconPath } from "../../lib/icons/paths";

// One line icon of the set, drawn in the colour of the surrounding text. A name outside the
// set gives the same element with an empty path, which draws nothing.
export function Icon({ name, size = 20 }: { name: string; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 20 20"
      fill="none"
      stroke="currentColor"
      strokeWidth="1.6"
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d={iconPath(name)} />
    </svg>
  );
}
