import { Fragment, memo } from "react";
import { Dialog, Slide } from "@mui/material";
import type { TransitionProps } from "@mui/material/transitions";
import { forwardRef, type ReactElement, type Ref } from "react";
import type { HandleOpenAlertDialog, HandleOpenLoader } from "../root/types";
import { CloseIcon } from "../widgets/icons";
import { SettingsColumn, SettingsDivider } from "./SettingsColumn";
import type { SettingsSlot } from "./columns";
import { ScanWarningSettings } from "./ScanWarningSettings";
import { DbSettings } from "./DbSettings";
import { RecordsLocationSettings } from "./RecordsLocationSettings";
import { KeyenceSettings } from "./KeyenceSettings";
import { ScanLimitSettings } from "./ScanLimitSettings";
import { BartenderSettings } from "./BartenderSettings";
import { PlcSettings } from "./plc/PlcSettings";

const SlideDown = forwardRef(function SlideDown(props: TransitionProps & { children: ReactElement }, ref: Ref<unknown>) {
  return <Slide direction="down" ref={ref} {...props} />;
});

const slots: SettingsSlot[] = [
  { name: "keyence", widthClass: "w-72", component: KeyenceSettings },
  { name: "bartender", widthClass: "w-80", component: BartenderSettings, bartender: true },
  { name: "scanWarning", widthClass: "w-72", component: ScanWarningSettings },
  { name: "scanLimit", widthClass: "w-56", component: ScanLimitSettings },
  { name: "database", widthClass: "w-64", component: DbSettings },
  { name: "records", widthClass: "w-72", component: RecordsLocationSettings },
  { name: "plc", widthClass: "w-80", component: PlcSettings },
];

interface SettingsDialogProps {
  isOpen: boolean;
  HandleClose: () => void;
  HandleOpenLoader: HandleOpenLoader;
  HandleOpenAlertDialog: HandleOpenAlertDialog;
  // From useBartenderShown, which the page asks at start.
  showBartender: boolean;
}

export const SettingsDialog = memo(function SettingsDialog({ isOpen, HandleClose, HandleOpenLoader, HandleOpenAlertDialog, showBartender }: SettingsDialogProps) {
  const shown = slots.filter((slot) => slot.component && (!slot.bartender || showBartender));
  return (
    <Dialog
      open={isOpen}
      keepMounted
      onClose={(_event, reason) => {
        // Only the close button closes: not the backdrop, not Escape.
        if (reason !== "backdropClick" && reason !== "escapeKeyDown") HandleClose();
      }}
      slots={{ transition: SlideDown }}
      maxWidth={false}
      sx={{ "& .MuiDialog-container": { alignItems: "flex-start" } }}
      slotProps={{
        paper: {
          sx: {
            mt: "64px",
            mb: "24px",
            mx: "16px",
            height: "calc(100vh - 88px)",
            maxHeight: "calc(100vh - 88px)",
            maxWidth: "calc(100vw - 32px)",
            borderRadius: "16px",
            boxShadow: "none",
            overflow: "hidden",
          },
        },
      }}
    >
      <div className="flex h-full flex-col bg-white px-4 pb-4 pt-2 text-[14px]" data-testid="settings-dialog">
        <div className="mb-1 flex h-10 shrink-0 items-center justify-between">
          <span className="pl-1 text-[16px] font-bold text-gray-700">Settings</span>
          <button type="button" aria-label="Close" onClick={HandleClose} className="rounded-full p-1.5 text-gray-600 hover:bg-gray-200">
            <CloseIcon size={20} />
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-x-auto overflow-y-hidden">
          <div className="flex h-full w-max">
            {shown.map((slot, index) => {
              const Column = slot.component!;
              return (
                <Fragment key={slot.name}>
                  {index > 0 && <SettingsDivider />}
                  <SettingsColumn widthClass={slot.widthClass}>
                    <Column isOpen={isOpen} HandleOpenLoader={HandleOpenLoader} HandleOpenAlertDialog={HandleOpenAlertDialog} />
                  </SettingsColumn>
                </Fragment>
              );
            })}
          </div>
        </div>
      </div>
    </Dialog>
  );
});
