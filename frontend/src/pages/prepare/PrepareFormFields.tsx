import { createContext, memo, useCallback, useContext, useMemo, type ReactNode } from "react";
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

// The form's values, read by each field itself: a change redraws the fields whose value changed,
// not the grid, the rows or their motion.
const FormValues = createContext<PrepareFormValues>({});

// One value of the form, drawn by `draw`.
function Value({ name, draw }: { name: string; draw: (value: string | undefined) => ReactNode }) {
  return draw(useContext(FormValues)[name]);
}

interface FieldInputProps {
  name: string;
  type: string;
  hasError: boolean;
  readOnly: boolean;
  options: string[];
  HandleValueChange: (value: string) => void;
}

function FieldInput({ name, type, hasError, readOnly, options, HandleValueChange }: FieldInputProps) {
  const value = useContext(FormValues)[name];
  switch (type) {
    case "input":
      return <TextField label={name} value={value} hasError={hasError} readOnly={readOnly} HandleValueChange={HandleValueChange} />;
    case "display":
      return <TextField label={name} value={value} hasError={hasError} readOnly />;
    case "dropdown":
      return <Dropdown label={name} value={value} list_value={options} hasError={hasError} HandleValueChange={HandleValueChange} />;
    case "calendar":
      return (
        <DatePicker
          label={name}
          value={value}
          hasError={hasError}
          maxDate={name === "Plotting Date" ? todayText() : undefined}
          HandleValueChange={HandleValueChange}
        />
      );
    default:
      return null;
  }
}

const KNOWN_TYPES = ["input", "display", "dropdown", "calendar"];

interface FieldCellProps {
  name: string;
  type: string;
  hasError: boolean;
  readOnly: boolean;
  masterCells: readonly MasterDataCell[];
  HandleChange: (field: string, value: string) => void;
}

// One field of the layout; only its input redraws when its value changes.
const FieldCell = memo(function FieldCell({ name, type, hasError, readOnly, masterCells, HandleChange }: FieldCellProps) {
  const change = useCallback((next: string) => HandleChange(name, next), [HandleChange, name]);
  const options = useMemo(() => (type === "dropdown" ? dropdownOptions(masterCells, name) : []), [type, masterCells, name]);
  return (
    <Shake on={hasError}>
      <FieldInput name={name} type={type} hasError={hasError} readOnly={readOnly} options={options} HandleValueChange={change} />
    </Shake>
  );
});

export const PrepareFormFields = memo(function PrepareFormFields({ form, ...grid }: PrepareFormFieldsProps) {
  return (
    <FormValues.Provider value={form}>
      <FieldsGrid {...grid} />
    </FormValues.Provider>
  );
});

const FieldsGrid = memo(function FieldsGrid({
  digit,
  matrices,
  masterCells,
  errorFields,
  revise = false,
  HandleChange,
}: Omit<PrepareFormFieldsProps, "form">) {
  const fields = useMemo(() => layoutFields(layoutForDigit(matrices, digit)), [matrices, digit]);
  const names = useMemo(() => partNames(masterCells), [masterCells]);
  const rows = Math.min(FIELDS_PER_COLUMN, Math.max(1, fields.length));
  const hasError = (name: string) => errorFields.includes(name);
  const changePart = useCallback((value: string) => HandleChange("Part Name", value), [HandleChange]);
  const changeOperator = useCallback((value: string) => HandleChange("Operate by", value), [HandleChange]);

  return (
    <div className="flex flex-col gap-4" data-digit={digit}>
      <div className="grid grid-cols-4 gap-3">
        <Shake on={hasError("Part Name")}>
          <Value
            name="Part Name"
            draw={(value) => (
              <Dropdown label="Part Name" value={value} list_value={names} hasError={hasError("Part Name")} HandleValueChange={changePart} />
            )}
          />
        </Shake>
        <Value name="Part Number" draw={(value) => <TextField label="Part Number" value={value} readOnly />} />
        <Value name="Factory Code" draw={(value) => <TextField label="Factory Code" value={value} readOnly />} />
        <Shake on={hasError("Operate by")}>
          <Value
            name="Operate by"
            draw={(value) => (
              <TextField
                label="Operate By"
                require
                maxLength={10}
                value={value}
                hasError={hasError("Operate by")}
                HandleValueChange={changeOperator}
              />
            )}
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
                  hasError={hasError(f.name)}
                  readOnly={revise && READ_ONLY_IN_REVISE.includes(f.name)}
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
