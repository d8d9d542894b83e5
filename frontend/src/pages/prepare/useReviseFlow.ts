// The revise of a prepared batch: load it by its Batch Number, edit it, write it back.
import { useCallback, useRef, useState } from "react";
import { prepare } from "../../commands";
import type { MasterDataCell } from "../../commands/prepare";
import { useI18n } from "../../i18n/useI18n";
import { runBusyTask } from "../../root/busyTask";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../../root/types";
import type { FiscalYearRow } from "../../steps/dates";
import type { BarcodeMatrix } from "../../steps/matrix";
import { RECORD_NOT_ON_THIS_PC, errorText, recordNotOnPcText } from "../../steps/operationRecord";
import { nowTimestamp } from "../../widgets/pageState";
import { applyFieldChange, applyPartChoice } from "./fieldChange";
import {
  buildPreparePayload,
  digitOfMatrixName,
  layoutForDigit,
  missingRequiredFields,
  partRow,
  recordToForm,
  type PrepareFormValues,
} from "./prepareRules";

export interface ReviseInputs {
  isDatabaseOnline: boolean;
  masterCells: readonly MasterDataCell[];
  matrices: readonly BarcodeMatrix[];
  years: readonly FiscalYearRow[];
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

export function useReviseFlow(inputs: ReviseInputs) {
  const { t } = useI18n();
  const [open, setOpen] = useState(false);
  const [batchInput, setBatchInput] = useState("");
  const [reviseMode, setReviseMode] = useState(false);
  const [recordId, setRecordId] = useState("");
  const [reviseDigit, setReviseDigit] = useState("");
  const [reviseForm, setReviseForm] = useState<PrepareFormValues>({});
  const [errorFields, setErrorFields] = useState<string[]>([]);
  const [shakeCounter, setShakeCounter] = useState(0);
  const latest = useRef(inputs);
  latest.current = inputs;

  const clear = useCallback(() => {
    setReviseForm({});
    setReviseDigit("");
    setErrorFields([]);
    setShakeCounter(0);
    setRecordId("");
    setBatchInput("");
    setReviseMode(false);
    setOpen(false);
  }, []);

  const HandleOpenRevise = useCallback(() => {
    clear();
    setOpen(true);
  }, [clear]);

  const HandleLoad = useCallback(async () => {
    const { isDatabaseOnline, masterCells, HandleOpenLoader, HandleOpenAlertDialog } = latest.current;
    const batch = batchInput.trim();
    if (batch === "") {
      HandleOpenAlertDialog("warn", "Please enter Batch Number.");
      return;
    }
    await runBusyTask(HandleOpenLoader, HandleOpenAlertDialog, async () => {
      const rows = isDatabaseOnline
        ? await prepare.getDataBatchSn({ value: batch })
        : await prepare.getBatchRecordFromFile0390({ batchNumber: batch });
      if (rows.length === 0) {
        HandleOpenAlertDialog("warn", `Batch Number "${batch}" not found.`);
        return;
      }
      const form = recordToForm(rows[0]);
      if (!form["Part Name"]) {
        HandleOpenAlertDialog("warn", "Loaded record has no Part Name.");
        return;
      }
      const part = partRow(masterCells, form["Part Name"]);
      if (part.found) setReviseDigit(digitOfMatrixName(part.matrixName));
      setReviseForm(form);
      setBatchInput(batch);
      setRecordId(rows[0].ID ?? "");
      setReviseMode(true);
      setErrorFields([]);
      setShakeCounter(0);
    });
  }, [batchInput]);

  const HandleReviseChange = useCallback((field: string, value: string) => {
    const { masterCells, matrices, years, HandleOpenAlertDialog } = latest.current;
    if (field === "Part Name") {
      const row = partRow(masterCells, value);
      const digit = digitOfMatrixName(row.matrixName);
      setReviseForm((form) => applyPartChoice(form, value, row));
      setReviseDigit(digit);
      if (!layoutForDigit(matrices, digit)) {
        HandleOpenAlertDialog("error", t("prepare0390.noLayout", { part: value, matrix: row.matrixName }));
      }
      return;
    }
    setReviseForm((form) => {
      const outcome = applyFieldChange(form, field, value, { cells: masterCells, years, digit: "", revise: true });
      if (outcome.warning) HandleOpenAlertDialog("warn", outcome.warning);
      return outcome.form;
    });
  }, [t]);

  const HandleUpdate = useCallback(async () => {
    const { isDatabaseOnline, matrices, HandleOpenLoader, HandleOpenAlertDialog } = latest.current;
    await runBusyTask(HandleOpenLoader, HandleOpenAlertDialog, async () => {
      const layout = layoutForDigit(matrices, reviseDigit);
      if (!layout) {
        HandleOpenAlertDialog("error", t("prepare0390.noLayout", { part: reviseForm["Part Name"] ?? "", matrix: reviseDigit }));
        return;
      }
      const missing = missingRequiredFields(layout, reviseForm);
      if (missing.length > 0) {
        setErrorFields(missing);
        setShakeCounter((n) => n + 1);
        return;
      }
      setErrorFields([]);
      setShakeCounter(0);
      const payload = buildPreparePayload(reviseForm, layout, nowTimestamp());
      if (isDatabaseOnline) {
        if (recordId === "") {
          HandleOpenAlertDialog("error", "Cannot update: record ID not found.");
          return;
        }
        await prepare.updateDbRecordFromOperation0390({ id: recordId, payload });
        // The record file keeps the batch too: offline look-ups and the later steps must not see the old values.
        try {
          await prepare.updateRecordFileByBatch0390({ batchNumber: payload["Batch Number"] ?? "", payload, flag: "db-on" });
        } catch (error) {
          if (!errorText(error).includes(RECORD_NOT_ON_THIS_PC)) {
            HandleOpenAlertDialog("error", t("prepare0390.reviseFileFailed", { error: errorText(error) }));
            return;
          }
        }
      } else {
        await prepare.updateRecordFileByBatch0390({ batchNumber: payload["Batch Number"] ?? "", payload, flag: "db-off" });
      }
      clear();
      HandleOpenAlertDialog("success", "Updated data successfully.");
    }, (error) => HandleOpenAlertDialog("error", recordNotOnPcText(error, t("alerts.recordNotOnThisPc"))));
  }, [clear, recordId, reviseDigit, reviseForm, t]);

  return {
    open,
    batchInput,
    reviseMode,
    reviseForm,
    reviseDigit,
    errorFields,
    shakeCounter,
    HandleOpenRevise,
    HandleCloseRevise: useCallback(() => setOpen(false), []),
    HandleBatchInput: setBatchInput,
    HandleLoad,
    HandleReviseChange,
    HandleCancelRevise: clear,
    HandleUpdate,
  };
}
