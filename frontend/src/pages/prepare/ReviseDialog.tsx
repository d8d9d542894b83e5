import { forwardRef, memo, type ReactElement, type Ref } from "react";
import { Dialog, Slide } from "@mui/material";
import type { TransitionProps } from "@mui/material/transitions";
import type { MasterDataCell } from "../../commands/prepare";
import type { BarcodeMatrix } from "../../steps/matrix";
import { ActionButton } from "../../widgets/ActionButton";
import { CloseIcon } from "../../widgets/icons";
import { TextField } from "../../widgets/TextField";
import { PrepareFormFields } from "./PrepareFormFields";
import type { PrepareFormValues } from "./prepareRules";

export interface ReviseDialogProps {
  open: boolean;
  batchInput: string;
  reviseMode: boolean;
  reviseForm: PrepareFormValues;
  reviseDigit: string;
  errorFields: readonly string[];
  shakeCounter: number;
  matrices: readonly BarcodeMatrix[];
  masterCells: readonly MasterDataCell[];
  HandleClose: () => void;
  HandleBatchInput: (value: string) => void;
  HandleLoad: () => void;
  HandleChange: (field: string, value: string) => void;
  HandleCancelRevise: () => void;
  HandleUpdate: () => void;
}

const SlideDown = forwardRef(function SlideDown(props: TransitionProps & { children: ReactElement }, ref: Ref<unknown>) {
  return <Slide direction="down" ref={ref} {...props} />;
});

export const ReviseDialog = memo(function ReviseDialog(props: ReviseDialogProps) {
  const { reviseForm } = props;
  const canUpdate = !!reviseForm["Part Name"] && !!reviseForm["Operate by"];
  return (
    <Dialog
      open={props.open}
      onClose={props.HandleClose}
      slots={{ transition: SlideDown }}
      maxWidth={false}
      slotProps={{ paper: { sx: { width: "min(1200px, 95vw)", maxWidth: "1200px", maxHeight: "90vh", borderRadius: "16px" } } }}
    >
      <div className="flex max-h-[90vh] flex-col gap-3 bg-white p-5 text-sm text-gray-800" data-testid="revise-dialog">
        <div className="flex items-start justify-between">
          <div>
            <div className="text-base font-bold">Revise Recorded Data</div>
            <div className="text-gray-500">Load an existing batch and edit below. 2D Barcode Quantity cannot be changed.</div>
          </div>
          <button type="button" aria-label="Close" onClick={props.HandleClose} className="rounded-full p-1 hover:bg-gray-200">
            <CloseIcon size={18} />
          </button>
        </div>
        <form
          className="flex items-end gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            props.HandleLoad();
          }}
        >
          <div className="w-[320px]" data-testid="revise-batch">
            <TextField label="Batch Number" value={props.batchInput} HandleValueChange={props.HandleBatchInput} />
          </div>
          <ActionButton type="submit" text="Load" width="120px" />
        </form>
        {props.reviseMode && (
          <div key={props.shakeCounter} className="min-h-0 flex-1 overflow-y-auto py-1">
            <PrepareFormFields
              form={reviseForm}
              digit={props.reviseDigit}
              matrices={props.matrices}
              masterCells={props.masterCells}
              errorFields={props.errorFields}
              revise
              HandleChange={props.HandleChange}
            />
          </div>
        )}
        {props.reviseMode && (
          <div className="flex justify-end gap-2">
            <ActionButton
              text="Cancel Revise"
              width="160px"
              background="transparent"
              textColor="var(--color-gray-700)"
              border="var(--color-gray-300)"
              onClick={props.HandleCancelRevise}
            />
            {canUpdate && <ActionButton text="Update" width="160px" onClick={props.HandleUpdate} />}
          </div>
        )}
      </div>
    </Dialog>
  );
});
