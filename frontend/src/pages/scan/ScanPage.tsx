import { memo, useCallback, useEffect, useMemo, useRef, useSyncExternalStore, type KeyboardEvent } from "react";
import { motion } from "framer-motion";
import { useI18n } from "../../i18n/useI18n";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../../root/types";
import { usePageShell } from "../../root/usePageShell";
import { playCurrentWarningSound, setCurrentWarnSound } from "../../settings/warnSound";
import { ActionButton } from "../../widgets/ActionButton";
import { AlertDialog } from "../../widgets/AlertDialog";
import { RefreshIcon } from "../../widgets/icons";
import { setUnsavedChanges } from "../../widgets/pageState";
import { TextField } from "../../widgets/TextField";
import { ScanController, type ScanCommands } from "./scanController";
import { scanCommands } from "./scanCommands";
import type { ScanRules } from "./scanRules";
import { ScanInput, type ScanInputHandle } from "./ScanInput";
import { ScanTableView } from "./ScanTableView";
import { SegmentStrip } from "./SegmentStrip";
import { TriggerChip } from "./TriggerChip";
import { useScanPageLinks } from "./useScanPageLinks";

export interface ScanPageProps {
  isDatabaseOnline: boolean;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
  rules: ScanRules;
  commands?: ScanCommands;
}

const AUTO_LOAD_BLUE = "oklch(54.6% .245 262.881)";

// A text with its line breaks, as dialog messages of this page are written.
const Lines = ({ text }: { text: string }) => <div className="whitespace-pre-line">{text}</div>;

function WarningList({ messages }: { messages: string[] }) {
  if (messages.length === 1) return <Lines text={messages[0]} />;
  return (
    <ul className="list-disc pl-5">
      {messages.map((message, i) => (
        <li key={i}>{message}</li>
      ))}
    </ul>
  );
}

export const ScanPage = memo(function ScanPage(props: ScanPageProps) {
  const { t } = useI18n();
  const scanInput = useRef<ScanInputHandle>(null);
  const shell = usePageShell(props, t);

  const controller = useMemo(
    () =>
      new ScanController({
        commands: props.commands ?? scanCommands,
        rules: props.rules,
        ...shell,
        playWarningSound: () => void playCurrentWarningSound(),
        setWarnSound: setCurrentWarnSound,
        setUnsaved: setUnsavedChanges,
        focusScan: (selectText) => scanInput.current?.focus(selectText),
      }),
    // One controller for the page's life; texts are looked up through the latest `t`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );
  useSyncExternalStore(controller.subscribe, controller.getVersion);
  const c = controller;
  const loaded = c.loaded !== null;
  const record = c.record;
  const counting = c.trigger.counting;
  useScanPageLinks(c, counting, c.trigger.settings.triggerInput, c.loaded?.length ?? 0);

  useEffect(() => scanInput.current?.focus(false), []);

  const HandleScanKey = useCallback(
    (event: KeyboardEvent<HTMLInputElement>) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      c.enter();
    },
    [c],
  );
  const HandleBatchKey = useCallback(
    (event: KeyboardEvent<HTMLInputElement>) => {
      if (event.key === "Enter") c.getData();
    },
    [c],
  );
  const HandleFailedDoubleClick = useCallback(
    (event: React.MouseEvent) => {
      if (event.ctrlKey) c.toggleFailedCounter();
    },
    [c],
  );

  const mismatch = c.trigger.mismatch;
  const rows = c.table.length;
  const operatorError = c.operatorShake > 0 && c.operator === "";

  return (
    <div className="absolute inset-x-0 bottom-0 top-16 flex flex-col gap-2 p-3" data-testid="scan-page">
      <div className="flex items-end gap-2">
        <div className="w-[200px]">
          <TextField
            label="Batch Number"
            value={c.batchNumber}
            readOnly={loaded}
            HandleValueChange={(value) => c.setBatchNumber(value)}
            HandleKeyChange={HandleBatchKey}
          />
        </div>
        <ActionButton text="Get Data" width="110px" height="36px" onClick={() => c.getData()} />
        <ScanInput ref={scanInput} value={c.scanText} HandleValueChange={(value) => c.typed(value)} HandleKeyChange={HandleScanKey} />
        <div className="w-[72px]">
          <TextField label="Angle" value={String(c.shownAngle)} readOnly textCenter />
        </div>
        {counting && <TriggerChip triggerInput={c.trigger.settings.triggerInput} triggers={c.trigger.triggerCount} scans={rows} />}
        {loaded && rows > 0 && (
          <>
            <motion.div
              key={c.operatorShake}
              className="w-[140px]"
              animate={c.operatorShake > 0 ? { x: [0, -10, 10, -6, 6, 0] } : undefined}
              transition={{ duration: 0.4 }}
            >
              <TextField
                label="Operate By"
                require
                maxLength={10}
                value={c.operator}
                hasError={operatorError}
                HandleValueChange={(value) => c.setOperator(value)}
              />
            </motion.div>
            <ActionButton text="Save Data" width="110px" height="36px" background="var(--color-green-600)" onClick={() => void c.saveData()} />
          </>
        )}
      </div>

      {loaded && record && (
        <SegmentStrip segments={c.segments} record={record} scanText={c.scanText} digit={c.digit} serials={c.serials} />
      )}

      {loaded ? (
        <ScanTableView table={c.table} length={rows} />
      ) : (
        <div className="flex flex-1 items-center justify-center rounded-lg border border-gray-300 bg-white text-[20px] text-gray-400" data-testid="scan-no-data">
          {t("op0500.noData")}
        </div>
      )}

      <div className="flex items-center gap-4 text-[15px] font-bold">
        <span data-testid="count-total">Total : {rows}</span>
        <span className="text-green-600" data-testid="count-passed">
          Passed : {c.table.passedCount}
        </span>
        <span
          className="select-none text-red-600"
          style={{ visibility: c.failedHidden ? "hidden" : "visible" }}
          onDoubleClick={HandleFailedDoubleClick}
          data-testid="count-failed"
        >
          Failed : {c.table.failedCount}
        </span>
        <div className="ml-auto">
          <ActionButton
            text="Auto Load"
            width="140px"
            disabled={rows > 0}
            background={c.autoLoad ? AUTO_LOAD_BLUE : "white"}
            textColor={c.autoLoad ? "white" : AUTO_LOAD_BLUE}
            border={AUTO_LOAD_BLUE}
            iconStart={c.autoLoad ? <RefreshIcon size={16} className="animate-spin" /> : undefined}
            onClick={() => c.setAutoLoad(!c.autoLoad)}
          />
        </div>
      </div>

      <AlertDialog
        open={c.rescan !== null}
        onClose={() => void c.answerRescan(false)}
        variant="warning"
        title={t("op0500.rescanTitle")}
        message={<Lines text={t("op0500.rescanMessage", { time: c.rescan?.time ?? "" })} />}
        primaryText={t("op0500.rescanYes")}
        onPrimary={() => void c.answerRescan(true)}
        secondaryText={t("op0500.rescanNo")}
        onSecondary={() => void c.answerRescan(false)}
        disableBackdropClose
      />
      <AlertDialog
        open={c.askDropRows}
        onClose={() => c.answerDropRows(false)}
        variant="warning"
        title={t("op0500.dropRowsTitle")}
        message={<Lines text={t("op0500.dropRowsMessage", { count: rows, batch: c.batchNumber })} />}
        primaryText={t("common.yes")}
        onPrimary={() => c.answerDropRows(true)}
        secondaryText={t("common.no")}
        onSecondary={() => c.answerDropRows(false)}
        disableBackdropClose
        // A reader's Enter must not drop the table.
        initialFocus="secondary"
      />
      <AlertDialog
        open={mismatch.open}
        onClose={() => c.trigger.closeMismatch()}
        variant="warning"
        title={t("op0500.plcMismatchTitle")}
        message={<Lines text={t("op0500.plcMismatchMessage", { triggers: mismatch.triggers, scans: mismatch.scans })} />}
        primaryText={t("op0500.plcDoubleRead")}
        onPrimary={() => c.trigger.acceptScans()}
        secondaryText={t("op0500.plcMissingReal")}
        onSecondary={() => c.trigger.closeMismatch()}
        disableBackdropClose
        preserveExternalFocus
      />
      <AlertDialog
        open={c.warnings.length > 0}
        onClose={() => c.closeWarnings()}
        variant="warning"
        title={t("alerts.warning")}
        message={<WarningList messages={c.warnings} />}
        primaryText={t("common.ok")}
        disableBackdropClose
        preserveExternalFocus
      />
    </div>
  );
});
