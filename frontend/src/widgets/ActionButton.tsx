import { memo, type MouseEvent, type ReactNode } from "react";

export interface ActionButtonProps {
  text?: string;
  iconStart?: ReactNode;
  iconEnd?: ReactNode;
  width?: string;
  height?: string;
  background?: string;
  textColor?: string;
  border?: string;
  type?: "button" | "submit" | "reset";
  disabled?: boolean;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
}

export const ActionButton = memo(function ActionButton({
  text,
  iconStart,
  iconEnd,
  width,
  height,
  background = "var(--color-blue-500)",
  textColor = "var(--color-gray-100)",
  border,
  type = "button",
  disabled,
  onClick,
}: ActionButtonProps) {
  return (
    <button
      type={type}
      onClick={onClick}
      disabled={disabled}
      style={{
        width: width ?? "100%",
        height,
        background,
        color: textColor,
        border: border ? `1px solid ${border}` : "none",
      }}
      className="flex cursor-pointer items-center justify-center gap-2 whitespace-nowrap rounded-lg px-4 py-2 text-sm font-bold transition hover:brightness-95 disabled:cursor-not-allowed disabled:opacity-60"
    >
      {iconStart}
      {text}
      {iconEnd}
    </button>
  );
});
