import { forwardRef, memo, useImperativeHandle, useRef, type KeyboardEvent } from "react";

export interface ScanInputHandle {
  focus(selectText: boolean): void;
}

export interface ScanInputProps {
  value: string;
  HandleValueChange: (value: string) => void;
  HandleKeyChange: (event: KeyboardEvent<HTMLInputElement>) => void;
}

// The field a keyboard-wedge reader types into. Its text is handed on as typed: the page's
// rules decide what white space means.
export const ScanInput = memo(
  forwardRef<ScanInputHandle, ScanInputProps>(function ScanInput({ value, HandleValueChange, HandleKeyChange }, ref) {
    const input = useRef<HTMLInputElement>(null);
    useImperativeHandle(ref, () => ({
      focus(selectText) {
        input.current?.focus();
        if (selectText) input.current?.select();
      },
    }));
    return (
      <input
        ref={input}
        type="text"
        value={value}
        autoComplete="off"
        spellCheck={false}
        data-testid="scan-input"
        onChange={(e) => HandleValueChange(e.target.value)}
        onKeyDown={HandleKeyChange}
        className="h-12 min-w-0 flex-1 rounded-lg border border-gray-300 bg-white px-3 text-center text-[22px] font-semibold text-gray-800 outline-none focus:border-blue-500"
      />
    );
  }),
);
