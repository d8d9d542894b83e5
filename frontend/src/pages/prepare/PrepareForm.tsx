import { memo } from "react";
import type { MasterDataCell } from "../../commands/prepare";
import type { BarcodeMatrix } from "../../steps/matrix";
import { ActionButton } from "../../widgets/ActionButton";
import { PrepareFormFields } from "./PrepareFormFields";
import { ReviseDialog, type ReviseDialogProps } from "./ReviseDialog";
import type { PrepareFormValues } from "./prepareRules";

export interface PrepareFormProps {
  form: PrepareFormValues;
  digit: string;
  matrices: readonly BarcodeMatrix[];
  masterCells: readonly MasterDataCell[];
  errorFields: readonly string[];
  panelKey: string;
  revise: Omit<ReviseDialogProps, "matrices" | "masterCells">;
  HandleChange: (field: string, value: string) => void;
  HandleSave: () => void;
  HandleReset: () => void;
  HandleOpenRevise: () => void;
  HandlePrint: () => void;
}

export const PrepareForm = memo(function PrepareForm(props: PrepareFormProps) {
  const canSave = !!props.form["Part Name"] && !!props.form["Operate by"];
  return (
    <div className="flex h-full flex-col gap-4 p-4" data-testid="prepare-form">
      <div key={props.panelKey} className="min-h-0 flex-1 overflow-y-auto rounded-2xl bg-white p-4 shadow">
        <PrepareFormFields
          form={props.form}
          digit={props.digit}
          matrices={props.matrices}
          masterCells={props.masterCells}
          errorFields={props.errorFields}
          HandleChange={props.HandleChange}
        />
      </div>
      <div className="flex justify-end gap-2">
        <ActionButton text="Prepare 2D Barcode" width="200px" background="var(--color-indigo-600)" onClick={props.HandlePrint} />
        <ActionButton text="Revise Data" width="160px" background="var(--color-amber-600)" onClick={props.HandleOpenRevise} />
        <ActionButton
          text="Reset"
          width="120px"
          background="transparent"
          textColor="var(--color-gray-700)"
          border="var(--color-gray-300)"
          onClick={props.HandleReset}
        />
        {canSave && <ActionButton text="Save" width="140px" onClick={props.HandleSave} />}
      </div>
      <ReviseDialog {...props.revise} matrices={props.matrices} masterCells={props.masterCells} />
    </div>
  );
});
