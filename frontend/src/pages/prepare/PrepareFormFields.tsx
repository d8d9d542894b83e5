import { memo, type ReactNode } from "react";
import { motion } from "framer-motion";
import type { MasterDataCell } from "../../commands/prepare";
import type { BarcodeMatrix } from "../../steps/matrix";
import { todayText } from "../../steps/dates";
import { Dropdown } from "../../widgets/Dropdown";
import { TextField } from "../../widgets/TextField";
import { DatePicker } from "./DatePicker";
import { dropdownOptions, layoutFields, layoutForDigit, partNames, type PrepareFormValues } from "./prepareRules";

export interface PrepareFormFieldsProps {
  form: PrepareFormValues;
  digit: string;
  matrices: readonly BarcodeMatrix[];
  masterCells: readonly MasterDataCell[];
  errorFields: readonly string[];
  revise?: boolean;
  HandleChange: (field: string, value: string) => void;
}

const FIELDS_PER_COLUMN = 8;
// In a revise the batch keeps its number and its labels.
const READ_ONLY_IN_REVISE = ["2D Barcode Quantity", "Batch Number"];

function Shake({ on, children }: { on: boolean; children: ReactNode }) {
  return (
    <motion.div initial={false} animate={on ? { x: [-2, 2, -2, 2, 0] } : { x: 0 }} transition={{ duration: 0.4 }}>
      {children}
    </motion.div>
  );
}

export const PrepareFormFields = memo(function PrepareFormFields({
  form,
  digit,
  matrices,
  masterCells,
  errorFields,
  revise = false,
  HandleChange,
}: PrepareFormFieldsProps) {
  const fields = layoutFields(layoutForDigit(matrices, digit));
  const rows = Math.min(FIELDS_PER_COLUMN, Math.max(1, fields.length));
  const hasError = (name: string) => errorFields.includes(name);

  const field = (name: string, type: string): ReactNode => {
    const change = (value: string) => HandleChange(name, value);
    switch (type) {
      case "input":
        return (
          <TextField
            label={name}
            value={form[name]}
            hasError={hasError(name)}
            readOnly={revise && READ_ONLY_IN_REVISE.includes(name)}
            HandleValueChange={change}
          />
        );
      case "display":
        return <TextField label={name} value={form[name]} hasError={hasError(name)} readOnly />;
      case "dropdown":
        return (
          <Dropdown
            label={name}
            value={form[name]}
            list_value={dropdownOptions(masterCells, name)}
            hasError={hasError(name)}
            HandleValueChange={change}
          />
        );
      case "calendar":
        return (
          <DatePicker
            label={name}
            value={form[name]}
            hasError={hasError(name)}
            maxDate={name === "Plotting Date" ? todayText() : undefined}
            HandleValueChange={change}
          />
        );
      default:
        return null;
    }
  };

  return (
    <div className="flex flex-col gap-4" data-digit={digit}>
      <div className="grid grid-cols-4 gap-3">
        <Shake on={hasError("Part Name")}>
          <Dropdown
            label="Part Name"
            value={form["Part Name"]}
            list_value={partNames(masterCells)}
            hasError={hasError("Part Name")}
            HandleValueChange={(value) => HandleChange("Part Name", value)}
          />
        </Shake>
        <TextField label="Part Number" value={form["Part Number"]} readOnly />
        <TextField label="Factory Code" value={form["Factory Code"]} readOnly />
        <Shake on={hasError("Operate by")}>
          <TextField
            label="Operate By"
            require
            maxLength={10}
            value={form["Operate by"]}
            hasError={hasError("Operate by")}
            HandleValueChange={(value) => HandleChange("Operate by", value)}
          />
        </Shake>
      </div>
      {fields.length > 0 && (
        <div className="grid grid-flow-col gap-x-3 gap-y-2" style={{ gridTemplateRows: `repeat(${rows}, auto)` }}>
          {fields.map((f, i) => {
            const content = field(f.name, f.type);
            if (content === null) return null;
            return (
              <div key={`${i}:${f.name}`} data-field={f.name} data-kind={f.type}>
                <Shake on={hasError(f.name)}>{content}</Shake>
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
});
