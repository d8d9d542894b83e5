// Step 0400: stamps the moment a batch leaves the bake-out oven.
import { memo } from "react";
import { steps } from "../commands";
import { BatchStepView } from "./batchStep/BatchStepView";
import { type BatchStepProps, type StepSave, useBatchStep } from "./batchStep/useBatchStep";

async function saveOvenTimeOut(save: StepSave): Promise<void> {
  const { fileName, batchNumber, operateBy } = save;
  if (save.online) {
    await steps.updateDbFromOperation0400({ id: save.first["ID"] as string, operateBy });
    await steps.updateFileFromOperation0400({ fileName, batchNumber, operateBy, flag: "db-on" });
  } else {
    await steps.updateFileFromOperation0400({ fileName, batchNumber, operateBy, flag: "db-off" });
  }
}

const rules = { runSave: saveOvenTimeOut };

export const OvenPage = memo(function OvenPage(props: BatchStepProps) {
  const step = useBatchStep(props, rules);
  return <BatchStepView step={step} testId="oven-page" />;
});
