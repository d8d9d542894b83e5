// The layout the oven and MBB pages share: the form row, the start and end serial strips of the
// batch's 2D layout, the table of loaded rows and Save.
import { memo, type FormEvent, type ReactNode } from "react";
import { motion } from "framer-motion";
import type { BatchRow } from "../../commands/station";
import { RUNNING_NUMBER } from "../../steps/matrix";
import { ActionButton } from "../../widgets/ActionButton";
import { TextField } from "../../widgets/TextField";
import { InfoIcon } from "../../widgets/icons";
import type { BatchStep, StepField } from "./useBatchStep";

const SHAKE = { x: [-2, 2, -2, 2, 0] };

function Shaking({ field, step, children }: { field: StepField; step: BatchStep; children: ReactNode }) {
  const hasError = step.errors.includes(field);
  return (
    <motion.div
      key={hasError ? `${field}-${step.shakeCount}` : field}
      animate={hasError ? SHAKE : { x: 0 }}
      transition={{ duration: 0.4 }}
      data-field={field}
      data-error={hasError ? "true" : "false"}
      className="w-64"
    >
      {children}
    </motion.div>
  );
}

function SerialStrip({ title, serialColumn, columns, first }: { title: string; serialColumn: string; columns: string[]; first: BatchRow }) {
  return (
    <section className="flex flex-col gap-1" data-testid={serialColumn === "Start Serial no." ? "start-serial-strip" : "end-serial-strip"}>
      <h3 className="text-[13px] font-bold text-gray-700">{title}</h3>
      <div className="flex overflow-x-auto rounded-lg border border-gray-300 bg-white">
        {columns.map((column, index) => {
          const running = column === RUNNING_NUMBER;
          const name = running ? serialColumn : column;
          return (
            <div key={`${column}-${index}`} data-column={name} className={`flex min-w-28 flex-col border-r border-gray-200 last:border-r-0 ${running ? "bg-amber-100" : ""}`}>
              <span className="whitespace-nowrap border-b border-gray-200 px-2 py-1 text-[12px] font-semibold text-gray-600">{name}</span>
              <span className="whitespace-nowrap px-2 py-1 text-sm text-gray-900">{first[name] ?? ""}</span>
            </div>
          );
        })}
      </div>
    </section>
  );
}

function RowsTable({ rows }: { rows: BatchRow[] }) {
  if (rows.length === 0) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-2 text-gray-400" data-testid="no-data">
        <InfoIcon size={40} />
        <span>No data found</span>
      </div>
    );
  }
  const header = Object.keys(rows[0]);
  return (
    <div className="min-h-0 flex-1 overflow-auto rounded-lg border border-gray-300 bg-white">
      <table className="min-w-full border-collapse text-[12px]" data-testid="batch-rows">
        <thead className="sticky top-0 bg-gray-100">
          <tr>
            {header.map((name) => (
              <th key={name} className="whitespace-nowrap border-b border-gray-300 px-2 py-1 text-left font-semibold text-gray-700">
                {name}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={index} className="odd:bg-white even:bg-gray-50">
              {header.map((name) => (
                <td key={name} className="whitespace-nowrap border-b border-gray-200 px-2 py-1 text-gray-800">
                  {row[name] ?? ""}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export const BatchStepView = memo(function BatchStepView({ step, testId }: { step: BatchStep; testId: string }) {
  const submitGetData = (event: FormEvent) => {
    event.preventDefault();
    void step.getData();
  };
  const first = step.rows[0];
  const showStrips = step.rows.length > 0 && step.layoutColumns.length > 0;
  return (
    <div className="absolute inset-x-0 bottom-0 top-[72px] flex flex-col gap-3 p-5" data-testid={testId}>
      <form onSubmit={submitGetData} className="flex items-end gap-3">
        <Shaking field="batchNumber" step={step}>
          <TextField label="Batch Number" value={step.batchNumber} hasError={step.errors.includes("batchNumber")} HandleValueChange={step.setBatchNumber} />
        </Shaking>
        <Shaking field="operateBy" step={step}>
          <TextField label="Operate By" require maxLength={10} value={step.operateBy} hasError={step.errors.includes("operateBy")} HandleValueChange={step.setOperateBy} />
        </Shaking>
        <ActionButton text="Get Data" type="submit" width="140px" />
      </form>
      {showStrips && (
        <>
          <SerialStrip title="Start Serial Number" serialColumn="Start Serial no." columns={step.layoutColumns} first={first} />
          <SerialStrip title="End Serial Number" serialColumn="End Serial no." columns={step.layoutColumns} first={first} />
        </>
      )}
      <RowsTable rows={step.rows} />
      {step.rows.length > 0 && (
        <div className="flex justify-end">
          <ActionButton text="Save" width="160px" background="var(--color-green-600)" onClick={() => void step.save()} />
        </div>
      )}
    </div>
  );
});
