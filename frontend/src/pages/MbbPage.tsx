// Step 0610: stamps the packing into the moisture-barrier bag and the exposure minutes since the
// oven time-out; only a batch whose 2D scan is recorded can be packed.
import { memo } from "react";
import { steps } from "../commands";
import type { BatchRow } from "../commands/station";
import { exposureMinutes, hasRecordedTime } from "../steps/operationRecord";
import { BatchStepView } from "./batchStep/BatchStepView";
import { type BatchStepProps, type StepSave, useBatchStep } from "./batchStep/useBatchStep";

export const NO_2D_SCAN_TEXT = 'No "2D Scan Time Record" recorded, please do before.';

function refuseWithout2dScan(first: BatchRow): string | null {
  return hasRecordedTime(first["EXP_TIME_Last 2DSCAN"]) ? null : NO_2D_SCAN_TEXT;
}

async function saveMbbPacking(save: StepSave): Promise<void> {
  const { fileName, batchNumber, operateBy } = save;
  const diffTime = exposureMinutes(save.first["Oven Time Out Record"], save.now);
  if (save.online) {
    await steps.updateDbFromOperation0610({ id: save.first["ID"] as string, operateBy, diffTime });
    await steps.updateFileFromOperation0610({ fileName, batchNumber, operateBy, diffTime, flag: "db-on" });
  } else {
    await steps.updateFileFromOperation0610({ fileName, batchNumber, operateBy, diffTime, flag: "db-off" });
  }
}

const rules = { refuseLoaded: refuseWithout2dScan, runSave: saveMbbPacking };

export const MbbPage = memo(function MbbPage(props: BatchStepProps) {
  const step = useBatchStep(props, rules);
  return <BatchStepView step={step} testId="mbb-page" />;
});
