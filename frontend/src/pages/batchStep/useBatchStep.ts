// The state and the two actions (Get Data, Save) that the oven and MBB pages share; each page
// adds its own check of a loaded batch and its own update commands.
import { useCallback, useRef, useState } from "react";
import { station } from "../../commands";
import type { BatchRow } from "../../commands/station";
import { useI18n } from "../../i18n/useI18n";
import { runBusyTask } from "../../root/busyTask";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../../root/types";
import { errorText, getDataFailureText, recordFileDatePart, recordNotOnPcText, todayRecordFileName } from "../../steps/operationRecord";
import { loadBatchRows, loadLayoutColumns } from "./loadBatch";

export interface BatchStepProps {
  isDatabaseOnline: boolean;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

export type StepField = "batchNumber" | "operateBy";

// What a page's update commands receive; `batchNumber` is always the batch that was loaded.
export interface StepSave {
  online: boolean;
  now: Date;
  fileName: string;
  batchNumber: string;
  operateBy: string;
  first: BatchRow;
}

export interface BatchStepRules {
  // A text refusing a loaded batch, or null to show it.
  refuseLoaded?: (first: BatchRow) => string | null;
  runSave: (save: StepSave) => Promise<void>;
}

export const fileOpenText = (fileName: string) =>
  `The record file 'BRYL_Records/Record_${recordFileDatePart(fileName)}.csv' is currently open, please close it before scanning.`;

export const batchChangedText = (loaded: string) =>
  `The Batch Number was changed after Get Data. Press Get Data to load it before saving (loaded batch: ${loaded}).`;

export function useBatchStep(props: BatchStepProps, rules: BatchStepRules) {
  const { t } = useI18n();
  const [batchNumber, setBatchNumber] = useState("");
  const [operateBy, setOperateBy] = useState("");
  const [rows, setRows] = useState<BatchRow[]>([]);
  const [layoutColumns, setLayoutColumns] = useState<string[]>([]);
  const [errors, setErrorList] = useState<StepField[]>([]);
  // An empty list that stays empty keeps its identity, so a Save redraws no page for it.
  const setErrors = useCallback((next: StepField[]) => setErrorList((shown) => (shown.length === 0 && next.length === 0 ? shown : next)), []);
  const [shakeCount, setShakeCount] = useState(0);
  // The batch the shown rows belong to: Save stamps that one or none.
  const loadedBatch = useRef<string | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const ruleRef = useRef(rules);
  ruleRef.current = rules;
  const state = useRef({ batchNumber, operateBy, rows });
  state.current = { batchNumber, operateBy, rows };

  const getData = useCallback(async () => {
    const { HandleOpenLoader, HandleOpenAlertDialog, isDatabaseOnline } = latest.current;
    const batch = state.current.batchNumber;
    if (batch === "") return;
    await runBusyTask(HandleOpenLoader, HandleOpenAlertDialog, async () => {
      const found = await loadBatchRows(batch, isDatabaseOnline);
      if (found.length === 0) {
        setRows([]);
        loadedBatch.current = null;
        return;
      }
      const refusal = ruleRef.current.refuseLoaded?.(found[0]) ?? null;
      if (refusal !== null) {
        HandleOpenAlertDialog("error", refusal);
        return;
      }
      const columns = await loadLayoutColumns(found[0], isDatabaseOnline);
      setLayoutColumns(columns);
      setRows(found);
      loadedBatch.current = batch;
    }, (error) => HandleOpenAlertDialog("error", getDataFailureText(error)));
  }, []);

  const save = useCallback(async () => {
    const { HandleOpenLoader, HandleOpenAlertDialog, isDatabaseOnline } = latest.current;
    const now = new Date();
    const fileName = todayRecordFileName(now);
    try {
      if (await station.checkFileOperationIsOpen({ fileName })) {
        HandleOpenAlertDialog("error", fileOpenText(fileName));
        return;
      }
    } catch (error) {
      HandleOpenAlertDialog("error", errorText(error));
      return;
    }
    await runBusyTask(HandleOpenLoader, HandleOpenAlertDialog, async () => {
      const current = state.current;
      const empty: StepField[] = [];
      if (current.batchNumber === "") empty.push("batchNumber");
      if (current.operateBy === "") empty.push("operateBy");
      setErrors(empty);
      if (empty.length > 0) {
        setShakeCount((n) => n + 1);
        return;
      }
      const loaded = loadedBatch.current;
      if (loaded === null || current.rows.length === 0 || loaded !== current.batchNumber) {
        HandleOpenAlertDialog("error", batchChangedText(loaded ?? ""));
        return;
      }
      await ruleRef.current.runSave({
        online: isDatabaseOnline,
        now,
        fileName,
        batchNumber: loaded,
        operateBy: current.operateBy,
        first: current.rows[0],
      });
      setBatchNumber("");
      setOperateBy("");
      setRows([]);
      setLayoutColumns([]);
      setErrors([]);
      loadedBatch.current = null;
      HandleOpenAlertDialog("success", "Saving data successfully.");
    }, (error) => HandleOpenAlertDialog("error", recordNotOnPcText(error, t("alerts.recordNotOnThisPc"))));
  }, [t, setErrors]);

  return {
    batchNumber,
    setBatchNumber,
    operateBy,
    setOperateBy,
    rows,
    layoutColumns,
    errors,
    shakeCount,
    getData,
    save,
  };
}

export type BatchStep = ReturnType<typeof useBatchStep>;
