import { memo, useCallback, useMemo, type ReactNode } from "react";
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

interface FieldCellProps {
  name: string;
  type: string;
  value: string | undefined;
  hasError: boolean;
  readOnly: boolean;
  maxDate: string | undefined;
  masterCells: readonly MasterDataCell[];
  HandleChange: (field: string, value: string) => void;
}

// One field of the layout; it redraws only when its own value, mark or options change.
const FieldCell = memo(function FieldCell({ name, type, value, hasError, readOnly, maxDate, masterCells, HandleChange }: FieldCellProps) {
  const change = useCallback((next: string) => HandleChange(name, next), [HandleChange, name]);
  const options = useMemo(() => (type === "dropdown" ? dropdownOptions(masterCells, name) : []), [type, masterCells, name]);
  let content: ReactNode;
  switch (type) {
    case "input":
      content = <TextField label={name} value={value} hasError={hasError} readOnly={readOnly} HandleValueChange={change} />;
      break;
    case "display":
      content = <TextField label={name} value={value} hasError={hasError} readOnly />;
      break;
    case "dropdown":
      content = <Dropdown label={name} value={value} list_value={options} hasError={hasError} HandleValueChange={change} />;
      break;
    case "calendar":
      content = (
        <DatePicker label={name} value={value} hasError={hasError} maxDate={maxDate} HandleValueChange={change} />
      );
      break;
    default:
      return null;
  }
  return <Shake on={hasError}>{content}</Shake>;
});

const KNOWN_TYPES = ["input", "display", "dropdown", "calendar"];

export const PrepareFormFields = memo(function PrepareFormFields({
  form,
  digit,
  matrices,
  masterCells,
  errorFields,
  revise = false,
  HandleChange,
}: PrepareFormFieldsProps) {
  const fields = useMemo(() => layoutFields(layoutForDigit(matrices, digit)), [matrices, digit]);
  const names = useMemo(() => partNames(masterCells), [masterCells]);
  const rows = Math.min(FIELDS_PER_COLUMN, Math.max(1, fields.length));
  const today = todayText();
  const hasError = (name: string) => errorFields.includes(name);
  const changePart = useCallback((value: string) => HandleChange("Part Name", value), [HandleChange]);
  const changeOperator = useCallback((value: string) => HandleChange("Operate by", value), [HandleChange]);

  return (
    <div className="flex flex-col gap-4" data-digit={digit}>
      <div className="grid grid-cols-4 gap-3">
        <Shake on={hasError("Part Name")}>
          <Dropdown
            label="Part Name"
            value={form["Part Name"]}
            list_value={names}
            hasError={hasError("Part Name")}
            HandleValueChange={changePart}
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
            HandleValueChange={changeOperator}
          />
        </Shake>
      </div>
      {fields.length > 0 && (
        <div className="grid grid-flow-col gap-x-3 gap-y-2" style={{ gridTemplateRows: `repeat(${rows}, auto)` }}>
          {fields.map((f, i) =>
            KNOWN_TYPES.includes(f.type) ? (
              <div key={`${i}:${f.name}`} data-field={f.name} data-kind={f.type}>
                <FieldCell
                  name={f.name}
                  type={f.type}
                  value={form[f.name]}
                  hasError={hasError(f.name)}
                  readOnly={revise && READ_ONLY_IN_REVISE.includes(f.name)}
                  maxDate={f.type === "calendar" && f.name === "Plotting Date" ? today : undefined}
                  masterCells={masterCells}
                  HandleChange={HandleChange}
                />
              </div>
            ) : null,
          )}
        </div>
      )}
    </div>
  );
});
