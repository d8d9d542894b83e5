// Stands in for the label print page under "0390 : Prepare 2D (Next)" until that page is built:
// empty, with its way back to the form.
import { memo } from "react";
import type { MasterDataCell } from "../../commands/prepare";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../../root/types";
import type { BarcodeMatrix } from "../../steps/matrix";
import { ActionButton } from "../../widgets/ActionButton";
import { ChevronLeftIcon } from "../../widgets/icons";

export interface PrintPageProps {
  isDatabaseOnline: boolean;
  matrices: readonly BarcodeMatrix[];
  masterCells: readonly MasterDataCell[];
  HandlePageSelect: (value: unknown) => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

export const PrintPage = memo(function PrintPage({ HandlePageSelect }: PrintPageProps) {
  return (
    <div className="flex h-full flex-col gap-4 p-4" data-testid="print-page">
      <ActionButton
        text="Back"
        width="140px"
        iconStart={<ChevronLeftIcon size={16} />}
        onClick={() => HandlePageSelect("0390 : Prepare 2D")}
      />
    </div>
  );
});
