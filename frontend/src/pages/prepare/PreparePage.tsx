import { Suspense, memo, useCallback, useEffect, useMemo } from "react";
import { flushSync } from "react-dom";
import { AnimatePresence, motion } from "framer-motion";
import { db, prepare } from "../../commands";
import type { ShareStatus } from "../../commands/share";
import { useI18n } from "../../i18n/useI18n";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../../root/types";
import { usePageShell } from "../../root/usePageShell";
import { PrintPage } from "../../root/lazyParts";
import { nowTimestamp } from "../../widgets/pageState";
import { useRedrawnValue, useRedraws } from "../../widgets/useRedraws";
import { PrepareController, type PrepareCommands } from "./prepareController";
import { PrepareForm, type PrepareFormProps } from "./PrepareForm";
import { savePreparedBatch } from "./prepareSave";
import { SerialDialog, type SerialDialogProps } from "./SerialDialog";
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

const prepareCommands: PrepareCommands = {
  getDataForMappingOperation0390: prepare.getDataForMappingOperation0390,
  readTbMaterData: prepare.readTbMaterData,
  getDataentryForm0390: prepare.getDataentryForm0390,
  readTbBarcodeMatrix: prepare.readTbBarcodeMatrix,
  resolveLastSn0390: prepare.resolveLastSn0390,
  reconnectDb: db.reconnectDb,
  savePreparedBatch,
};

export const PreparePage = memo(function PreparePage(props: PreparePageProps) {
  const { t } = useI18n();
  const { HandleOpenLoader, HandleOpenAlertDialog, HandlePageSelect } = props;
  const shell = usePageShell(props, t);

  const controller = useMemo(
    () => new PrepareController({ ...shell, commands: prepareCommands, now: () => nowTimestamp(), drawNow: flushSync }),
    [shell],
  );
  // The page itself redraws when the master data and layouts come in; each change of the form
  // redraws only the form and the serial dialog below.
  useRedrawnValue(controller.subscribe, controller.getMasterCells);
  const c = controller;

  useEffect(() => {
    void c.load();
    return () => c.close();
  }, [c]);

  const HandleChange = useCallback((field: string, value: string) => c.change(field, value), [c]);
  const HandleSave = useCallback(() => void c.save(), [c]);
  const HandleReset = useCallback(() => c.reset(), [c]);
  const HandlePrint = useCallback(() => HandlePageSelect(PRINT_PAGE), [HandlePageSelect]);
  const HandleUseSerial = useCallback((serial: string) => c.useSerial(serial), [c]);
  const HandleReconnect = useCallback(() => void c.reconnect(), [c]);
  const HandleSerialCancel = useCallback(() => c.cancelSerial(), [c]);
  const { loaded, masterCells, matrices, years } = c;

  const revise = useReviseFlow({ isDatabaseOnline: props.isDatabaseOnline, masterCells, matrices, years, HandleOpenLoader, HandleOpenAlertDialog });
  const printing = props.selectedPage === PRINT_PAGE;
  // The revise dialog's props keep their identity while the revise stays as it is, so a change
  // of the main form does not draw the (closed) dialog again.
  const { HandleLoad, HandleUpdate } = revise;
  const reviseLoad = useCallback(() => void HandleLoad(), [HandleLoad]);
  const reviseUpdate = useCallback(() => void HandleUpdate(), [HandleUpdate]);
  const reviseProps = useMemo(
    () => ({
      open: revise.open,
      batchInput: revise.batchInput,
      reviseMode: revise.reviseMode,
      reviseForm: revise.reviseForm,
      reviseDigit: revise.reviseDigit,
      errorFields: revise.errorFields,
      shakeCounter: revise.shakeCounter,
      HandleClose: revise.HandleCloseRevise,
      HandleBatchInput: revise.HandleBatchInput,
      HandleLoad: reviseLoad,
      HandleChange: revise.HandleReviseChange,
      HandleCancelRevise: revise.HandleCancelRevise,
      HandleUpdate: reviseUpdate,
    }),
    [
      revise.open,
      revise.batchInput,
      revise.reviseMode,
      revise.reviseForm,
      revise.reviseDigit,
      revise.errorFields,
      revise.shakeCounter,
      revise.HandleCloseRevise,
      revise.HandleBatchInput,
      reviseLoad,
      revise.HandleReviseChange,
      revise.HandleCancelRevise,
      reviseUpdate,
    ],
  );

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
              <PrepareFormView
                controller={c}
                matrices={matrices}
                masterCells={masterCells}
                HandleChange={HandleChange}
                HandleSave={HandleSave}
                HandleReset={HandleReset}
                HandleOpenRevise={revise.HandleOpenRevise}
                HandlePrint={HandlePrint}
                revise={reviseProps}
              />
            )}
          </motion.div>
        </AnimatePresence>
      )}
      <SerialDialogView
        controller={c}
        isDatabaseOnline={props.isDatabaseOnline}
        isShareOnline={props.isShareOnline}
        isShareConfigured={props.shareStatus?.configured ?? false}
        HandleUseSerial={HandleUseSerial}
        HandleReconnect={HandleReconnect}
        HandleCancel={HandleSerialCancel}
      />
    </div>
  );
});

type FormViewProps = Omit<PrepareFormProps, "form" | "digit" | "errorFields" | "panelKey"> & { controller: PrepareController };

const PrepareFormView = memo(function PrepareFormView({ controller: c, ...props }: FormViewProps) {
  useRedraws(c.subscribe, c.getVersion);
  return <PrepareForm {...props} form={c.form} digit={c.digit} errorFields={c.errorFields} panelKey={`${c.generation}:${c.shakeCounter}`} />;
});

type SerialViewProps = Omit<SerialDialogProps, "request" | "busy" | "status"> & { controller: PrepareController };

const SerialDialogView = memo(function SerialDialogView({ controller: c, ...props }: SerialViewProps) {
  useRedraws(c.subscribe, c.getVersion);
  return <SerialDialog {...props} request={c.serialRequest} busy={c.serialBusy} status={c.serialStatus} />;
});
