import { Suspense, memo, useCallback, useEffect, useRef, useState } from "react";
import { AnimatePresence, motion } from "framer-motion";
import { db, prepare } from "../../commands";
import type { MasterDataCell } from "../../commands/prepare";
import type { ShareStatus } from "../../commands/share";
import { useI18n } from "../../i18n/useI18n";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../../root/types";
import type { FiscalYearRow } from "../../steps/dates";
import type { BarcodeMatrix } from "../../steps/matrix";
import { errorText } from "../../steps/operationRecord";
import { nextSerial } from "../../steps/serials";
import { nowTimestamp } from "../../widgets/pageState";
import { applyFieldChange, applyLastSerial, applyPartChoice } from "./fieldChange";
import { PrepareForm } from "./PrepareForm";
import {
  NO_SERIAL_DIGIT,
  buildPreparePayload,
  digitOfMatrixName,
  fiscalYearsOf,
  isLabelQuantity,
  layoutFields,
  layoutForDigit,
  missingRequiredFields,
  partRow,
  type PrepareFormValues,
} from "./prepareRules";
import { savePreparedBatch, type SavedInDb } from "./prepareSave";
import { PrintPage } from "../../root/lazyParts";
import { SerialDialog, type SerialRequest } from "./SerialDialog";
import { useReviseFlow } from "./useReviseFlow";

export interface PreparePageProps {
  isDatabaseOnline: boolean;
  isShareOnline: boolean;
  shareStatus: ShareStatus | null;
  selectedPage: string;
  HandlePageSelect: (value: unknown) => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

const PRINT_PAGE = "0390 : Prepare 2D (Next)";

export const PreparePage = memo(function PreparePage(props: PreparePageProps) {
  const { t } = useI18n();
  const { HandleOpenLoader, HandleOpenAlertDialog } = props;
  const [loaded, setLoaded] = useState(false);
  const [masterCells, setMasterCells] = useState<MasterDataCell[]>([]);
  const [matrices, setMatrices] = useState<BarcodeMatrix[]>([]);
  const [years, setYears] = useState<FiscalYearRow[]>([]);
  const [digit, setDigit] = useState("");
  const [form, setForm] = useState<PrepareFormValues>({});
  const [errorFields, setErrorFields] = useState<string[]>([]);
  const [shakeCounter, setShakeCounter] = useState(0);
  const [generation, setGeneration] = useState(false);
  const [serialRequest, setSerialRequest] = useState<SerialRequest | null>(null);
  const [serialBusy, setSerialBusy] = useState(false);
  const [serialStatus, setSerialStatus] = useState("");
  const savedInDb = useRef<SavedInDb | null>(null);
  const online = useRef(props.isDatabaseOnline);
  online.current = props.isDatabaseOnline;

  useEffect(() => {
    let live = true;
    const load = async () => {
      HandleOpenLoader(true);
      try {
        const isOnline = online.current;
        let cells: MasterDataCell[];
        try {
          cells = isOnline ? await prepare.getDataForMappingOperation0390() : await prepare.readTbMaterData();
        } catch (error) {
          HandleOpenAlertDialog("error", errorText(error));
          return;
        }
        const layouts = isOnline ? await prepare.getDataentryForm0390() : await prepare.readTbBarcodeMatrix();
        if (!live) return;
        setMasterCells(cells);
        setMatrices(layouts);
        setYears(fiscalYearsOf(cells));
        setLoaded(true);
      } catch (error) {
        HandleOpenAlertDialog("error", errorText(error));
      } finally {
        HandleOpenLoader(false);
      }
    };
    void load();
    return () => {
      live = false;
    };
  }, [HandleOpenLoader, HandleOpenAlertDialog]);

  const emptyForm = useCallback(() => {
    setForm({});
    setErrorFields([]);
    savedInDb.current = null;
  }, []);

  const HandlePartName = useCallback(
    async (value: string) => {
      const row = partRow(masterCells, value);
      const partDigit = digitOfMatrixName(row.matrixName);
      setForm((f) => applyPartChoice(f, value, row));
      if (!layoutForDigit(matrices, partDigit)) {
        setDigit("");
        HandleOpenAlertDialog("error", t("prepare0390.noLayout", { part: value, matrix: row.matrixName }));
        return;
      }
      setDigit(partDigit);
      const request: SerialRequest = {
        partName: value,
        partNumber: row.partNumber,
        factoryCode: row.factoryCode,
        partRevision: row.partRevision,
        fipgName: row.fipgName,
        fipgCode: row.fipgCode,
        newDigit: partDigit,
      };
      HandleOpenLoader(true);
      try {
        const answer = await prepare.resolveLastSn0390({ partNumber: row.partNumber });
        if (partDigit === NO_SERIAL_DIGIT) return;
        if (answer.found && answer.last_sn !== "") {
          const start = nextSerial(answer.last_sn);
          setForm((f) => applyLastSerial(f, answer.last_sn, start, partDigit));
        } else {
          setSerialStatus("");
          setSerialRequest(request);
        }
      } catch (error) {
        if (partDigit === NO_SERIAL_DIGIT) {
          HandleOpenAlertDialog("error", errorText(error));
        } else {
          setSerialStatus(errorText(error));
          setSerialRequest(request);
        }
      } finally {
        HandleOpenLoader(false);
      }
    },
    [masterCells, matrices, HandleOpenLoader, HandleOpenAlertDialog, t],
  );

  const HandleChange = useCallback(
    (field: string, value: string) => {
      if (field === "Part Name") {
        void HandlePartName(value);
        return;
      }
      setForm((f) => {
        const outcome = applyFieldChange(f, field, value, { cells: masterCells, years, digit, revise: false });
        if (outcome.warning) HandleOpenAlertDialog("warn", outcome.warning);
        return outcome.form;
      });
    },
    [HandlePartName, masterCells, years, digit, HandleOpenAlertDialog],
  );

  const HandleUseSerial = useCallback(
    (serial: string) => {
      const request = serialRequest;
      if (!request) return;
      setForm((f) => applyLastSerial(f, serial, nextSerial(serial), request.newDigit));
      setSerialRequest(null);
      setSerialStatus("");
    },
    [serialRequest],
  );

  const HandleReconnect = useCallback(async () => {
    const request = serialRequest;
    if (!request) return;
    setSerialBusy(true);
    try {
      try {
        await db.reconnectDb();
      } catch (error) {
        setSerialStatus(errorText(error));
      }
      const answer = await prepare.resolveLastSn0390({ partNumber: request.partNumber });
      if (answer.found && answer.last_sn !== "") {
        const start = nextSerial(answer.last_sn);
        setForm((f) => applyLastSerial(f, answer.last_sn, start, request.newDigit));
        setSerialRequest(null);
        setSerialStatus("");
      } else {
        setSerialStatus(t("serial0390.stillMissing"));
      }
    } catch (error) {
      setSerialStatus(errorText(error));
    } finally {
      setSerialBusy(false);
    }
  }, [serialRequest, t]);

  const HandleSerialCancel = useCallback(() => {
    setSerialRequest(null);
    setSerialStatus("");
  }, []);

  const HandleSave = useCallback(async () => {
    HandleOpenLoader(true);
    try {
      const layout = layoutForDigit(matrices, digit);
      if (!layout) {
        HandleOpenAlertDialog("error", t("prepare0390.noLayout", { part: form["Part Name"] ?? "", matrix: digit }));
        return;
      }
      const missing = missingRequiredFields(layout, form);
      if (missing.length > 0) {
        setErrorFields(missing);
        setShakeCounter((n) => n + 1);
        return;
      }
      const quantityAsked = layoutFields(layout).some((f) => f.name === "2D Barcode Quantity");
      if (quantityAsked && !isLabelQuantity(form["2D Barcode Quantity"])) {
        setErrorFields(["2D Barcode Quantity"]);
        setShakeCounter((n) => n + 1);
        HandleOpenAlertDialog("error", t("prepare0390.quantityInvalid"));
        return;
      }
      setErrorFields([]);
      setShakeCounter(0);
      const payload = buildPreparePayload(form, layout, nowTimestamp());
      const outcome = await savePreparedBatch(payload, online.current, savedInDb.current);
      switch (outcome.kind) {
        case "saved":
        case "keptForResync":
          emptyForm();
          setGeneration(true);
          if (outcome.kind === "saved") HandleOpenAlertDialog("success", "Saving data successfully.");
          else HandleOpenAlertDialog("warn", t("prepare0390.keptForResync", { error: outcome.dbError }));
          break;
        case "fileFailedAfterDb":
          savedInDb.current = outcome.saved;
          HandleOpenAlertDialog("error", t("prepare0390.fileFailedAfterDb", { error: outcome.fileError }));
          break;
        case "failed":
          HandleOpenAlertDialog("error", outcome.error);
          break;
      }
    } finally {
      HandleOpenLoader(false);
    }
  }, [matrices, digit, form, emptyForm, HandleOpenLoader, HandleOpenAlertDialog, t]);

  const HandleReset = useCallback(() => {
    emptyForm();
    setGeneration((g) => !g);
  }, [emptyForm]);

  const revise = useReviseFlow({ isDatabaseOnline: props.isDatabaseOnline, masterCells, matrices, years, HandleOpenLoader, HandleOpenAlertDialog });
  const printing = props.selectedPage === PRINT_PAGE;

  return (
    <div className="absolute inset-x-0 bottom-0 top-[64px] overflow-hidden bg-gray-100" data-testid="prepare-page" data-loaded={loaded}>
      {loaded && (
        <AnimatePresence initial={false} custom={printing}>
          <motion.div
            key={printing ? "print" : "form"}
            custom={printing}
            initial={{ x: printing ? "100%" : "-100%" }}
            animate={{ x: 0 }}
            exit={{ x: printing ? "-100%" : "100%" }}
            transition={{ duration: 0.3, ease: "easeInOut" }}
            className="absolute inset-0"
          >
            {printing ? (
              <Suspense fallback={null}>
                <PrintPage
                  isDatabaseOnline={props.isDatabaseOnline}
                  dataEntry={matrices}
                  dataForMapping={masterCells}
                  HandlePageSelect={props.HandlePageSelect}
                  HandleOpenLoader={HandleOpenLoader}
                  HandleOpenAlertDialog={HandleOpenAlertDialog}
                />
              </Suspense>
            ) : (
              <PrepareForm
                form={form}
                digit={digit}
                matrices={matrices}
                masterCells={masterCells}
                errorFields={errorFields}
                panelKey={`${generation}:${shakeCounter}`}
                HandleChange={HandleChange}
                HandleSave={() => void HandleSave()}
                HandleReset={HandleReset}
                HandleOpenRevise={revise.HandleOpenRevise}
                HandlePrint={() => props.HandlePageSelect(PRINT_PAGE)}
                revise={{
                  open: revise.open,
                  batchInput: revise.batchInput,
                  reviseMode: revise.reviseMode,
                  reviseForm: revise.reviseForm,
                  reviseDigit: revise.reviseDigit,
                  errorFields: revise.errorFields,
                  shakeCounter: revise.shakeCounter,
                  HandleClose: revise.HandleCloseRevise,
                  HandleBatchInput: revise.HandleBatchInput,
                  HandleLoad: () => void revise.HandleLoad(),
                  HandleChange: revise.HandleReviseChange,
                  HandleCancelRevise: revise.HandleCancelRevise,
                  HandleUpdate: () => void revise.HandleUpdate(),
                }}
              />
            )}
          </motion.div>
        </AnimatePresence>
      )}
      <SerialDialog
        request={serialRequest}
        isDatabaseOnline={props.isDatabaseOnline}
        isShareOnline={props.isShareOnline}
        isShareConfigured={props.shareStatus?.configured ?? false}
        busy={serialBusy}
        status={serialStatus}
        HandleUseSerial={HandleUseSerial}
        HandleReconnect={() => void HandleReconnect()}
        HandleCancel={HandleSerialCancel}
      />
    </div>
  );
});
