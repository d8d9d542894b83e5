import { memo, type KeyboardEvent } from "react";
import { FieldLabel } from "./FieldLabel";

export interface TextFieldProps {
  label?: string;
  require?: boolean;
  value?: string;
  placeholder?: string;
  readOnly?: boolean;
  hasError?: boolean;
  width?: string;
  maxLength?: number;
  textCenter?: boolean;
  type?: string;
  HandleValueChange?: (value: string) => void;
  HandleKeyChange?: (event: KeyboardEvent<HTMLInputElement>) => void;
}

export const TextField = memo(function TextField({
  label,
  require = false,
  value,
  placeholder = "",
  readOnly = false,
  hasError = false,
  width,
  maxLength,
  textCenter = false,
  type = "text",
  HandleValueChange,
  HandleKeyChange,
}: TextFieldProps) {
  const border = hasError ? "border-red-500" : "border-gray-300";
  const look = readOnly ? "cursor-default bg-gray-100" : "bg-white";
  return (
    <div className="flex flex-col gap-1" style={{ width: width ?? "100%" }}>
      {label !== "" && <FieldLabel label={label} require={require} />}
      <input
        type={type}
        value={value ?? ""}
        placeholder={placeholder}
        readOnly={readOnly}
        maxLength={maxLength ? maxLength : undefined}
        // String.prototype.trim removes exactly the white space and line terminators to drop.
        onChange={(e) => HandleValueChange?.(e.target.value.trim())}
        onKeyDown={HandleKeyChange}
        style={{ width: width ?? "100%" }}
        className={`min-h-9 rounded-lg border px-3 text-sm text-gray-800 outline-none focus:border-blue-500 ${border} ${look} ${textCenter ? "text-center" : ""}`}
      />
    </div>
  );
});
