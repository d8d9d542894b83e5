import { memo, useState, forwardRef, type ReactElement, type Ref } from "react";
import { Dialog, Slide } from "@mui/material";
import type { TransitionProps } from "@mui/material/transitions";
import { useI18n } from "../i18n/useI18n";
import { readFormatBartenderConfig, saveFormatBartenderConfig, type FormatMapping } from "../commands/labels";
import type { BarcodeMatrix } from "../commands/station";
import { useBusyTask } from "../root/busyTask";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../root/types";
import { RUNNING_NUMBER, formatParameters, mappingBaseName, mappingFileName } from "../labels/labelRules";
import { ActionButton } from "../widgets/ActionButton";
import { Dropdown } from "../widgets/Dropdown";
import { TextField } from "../widgets/TextField";
import { CloseIcon } from "../widgets/icons";

const SlideDown = forwardRef(function SlideDown(props: TransitionProps & { children: ReactElement }, ref: Ref<unknown>) {
  return <Slide direction="down" ref={ref} {...props} />;
});

export interface FormatMappingDialogProps {
  isOpen: boolean;
  formats: string[];
  matrices: BarcodeMatrix[];
  HandleClose: () => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
}

const isMapping = (value: unknown): value is FormatMapping => typeof value === "object" && value !== null && !Array.isArray(value);

// Mounted only while open, so every opening starts with no format chosen.
function MappingForm({ formats, matrices, HandleClose, HandleOpenLoader, HandleOpenAlertDialog }: Omit<FormatMappingDialogProps, "isOpen">) {
  const { t } = useI18n();
  const [format, setFormat] = useState("");
  const [mapping, setMapping] = useState<FormatMapping>({});
  const [editing, setEditing] = useState(false);
  const parameters = formatParameters(matrices, format);
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  const choose = async (name: string) => {
    setFormat(name);
    if (name === "") {
      setMapping({});
      return;
    }
    // A format without a mapping file yet starts an empty one.
    await busy(
      async () => {
        const answer = await readFormatBartenderConfig({ filename: mappingFileName(name) });
        setMapping(isMapping(answer) ? { ...answer } : {});
        setEditing(isMapping(answer));
      },
      () => {
        setMapping({});
        setEditing(false);
      },
    );
  };

  const save = async () => {
    if (format === "") {
      HandleOpenAlertDialog("warn", t("bartender.selectBtwFirst"));
      return;
    }
    await busy(async () => {
      const payload = { ...mapping, [RUNNING_NUMBER]: RUNNING_NUMBER };
      setMapping(payload);
      await saveFormatBartenderConfig({ filename: mappingBaseName(format), payload });
      HandleOpenAlertDialog("success", t("bartender.mappingSaved"));
    });
  };

  return (
    <div className="flex max-h-[80vh] flex-col gap-3 p-5" data-testid="format-mapping-dialog">
      <div className="flex items-start justify-between">
        <div>
          <div className="text-[18px] font-bold text-gray-800">{t("bartender.mappingTitle")}</div>
          <div className="text-sm text-gray-500">{t("bartender.mappingSubtitle")}</div>
        </div>
        <button type="button" aria-label="Close" onClick={HandleClose} className="rounded-full p-1.5 text-gray-600 hover:bg-gray-200">
          <CloseIcon size={20} />
        </button>
      </div>
      <Dropdown label={t("bartender.selectFormat")} value={format} list_value={formats} HandleValueChange={choose} />
      {format !== "" && (
        <div className="flex items-center gap-3 text-xs">
          <span
            data-testid="mapping-state"
            className={`rounded-full px-2 py-1 font-bold ${editing ? "bg-blue-100 text-blue-700" : "bg-green-100 text-green-700"}`}
          >
            {editing ? t("bartender.editingExisting") : t("bartender.newConfiguration")}
          </span>
          <span className="text-gray-600" data-testid="mapping-file">
            {mappingFileName(format)}
          </span>
        </div>
      )}
      <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto" data-testid="mapping-rows">
        {parameters.map((parameter, index) => (
          <div key={`${parameter}-${index}`} className="flex gap-3" data-testid="mapping-row">
            <TextField label={index === 0 ? t("bartender.parameter") : ""} value={parameter} readOnly />
            {parameter === RUNNING_NUMBER ? (
              <TextField label={index === 0 ? t("bartender.parameter") : ""} value={RUNNING_NUMBER} readOnly />
            ) : (
              <TextField
                label={index === 0 ? t("bartender.substring") : ""}
                placeholder={t("bartender.substringPlaceholder")}
                value={mapping[parameter] ?? ""}
                HandleValueChange={(value) => setMapping((current) => ({ ...current, [parameter]: value }))}
              />
            )}
          </div>
        ))}
      </div>
      <div className="flex justify-end gap-2">
        <ActionButton width="auto" text={t("bartender.cancel")} background="var(--color-gray-200)" textColor="var(--color-gray-700)" onClick={HandleClose} />
        <ActionButton
          width="auto"
          text={editing ? t("bartender.updateConfiguration") : t("bartender.saveConfiguration")}
          disabled={format === ""}
          onClick={save}
        />
      </div>
    </div>
  );
}

export const FormatMappingDialog = memo(function FormatMappingDialog({ isOpen, ...rest }: FormatMappingDialogProps) {
  return (
    <Dialog
      open={isOpen}
      onClose={rest.HandleClose}
      slots={{ transition: SlideDown }}
      sx={{ "& .MuiDialog-container": { alignItems: "flex-start" } }}
      slotProps={{ paper: { sx: { width: "650px", maxWidth: "650px", mt: "64px", borderRadius: "16px" } } }}
    >
      {isOpen && <MappingForm {...rest} />}
    </Dialog>
  );
});
