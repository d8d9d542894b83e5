import { memo, useMemo } from "react";
import { useI18n } from "../i18n/useI18n";
import { AlertDialog, type AlertVariant } from "../widgets/AlertDialog";
import type { AlertMessages } from "./useAlerts";
import type { AlertKind } from "./types";

const alertLooks: { kind: AlertKind; variant: AlertVariant; title: string }[] = [
  { kind: "success", variant: "success", title: "alerts.success" },
  { kind: "information", variant: "info", title: "alerts.information" },
  { kind: "warn", variant: "warning", title: "alerts.warning" },
  { kind: "error", variant: "error", title: "alerts.error" },
];

// One dialog per kind, in the order that puts error on top.
export const AlertStack = memo(function AlertStack({ alerts, closeAlert }: { alerts: AlertMessages; closeAlert: (kind: AlertKind) => void }) {
  const { t } = useI18n();
  // One close function per kind for the stack's life: a dialog that stays closed is not drawn
  // again when another kind opens or closes.
  const closers = useMemo(
    () => Object.fromEntries(alertLooks.map(({ kind }) => [kind, () => closeAlert(kind)])) as Record<AlertKind, () => void>,
    [closeAlert],
  );
  return (
    <>
      {alertLooks.map(({ kind, variant, title }) => (
        <AlertDialog
          key={kind}
          open={alerts[kind] !== null}
          onClose={closers[kind]}
          variant={variant}
          title={t(title)}
          message={alerts[kind]}
          primaryText={t("common.ok")}
          disableBackdropClose
        />
      ))}
    </>
  );
});
