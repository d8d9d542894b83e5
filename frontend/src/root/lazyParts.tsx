// The screens and dialogs the home screen does not show, each in its own chunk that is fetched
// from the embedded assets when it is first shown: the start parses only what it draws.
import { lazy, memo } from "react";
import type { ScanPageProps } from "../pages/scan/ScanPage";
import { alertDialogPart } from "../widgets/AlertDialog";
import { tooltipPart } from "../widgets/Tip";
import { busyBackdropPart } from "./BusyOverlay";
import { databaseMenuPanePart } from "./DatabaseMenu";

export const OvenPage = lazy(() => import("../pages/OvenPage").then((m) => ({ default: m.OvenPage })));
export const MbbPage = lazy(() => import("../pages/MbbPage").then((m) => ({ default: m.MbbPage })));
export const PreparePage = lazy(() => import("../pages/prepare/PreparePage").then((m) => ({ default: m.PreparePage })));
export const PrintPage = lazy(() => import("../pages/PrintPage").then((m) => ({ default: m.PrintPage })));
export const SettingsDialog = lazy(() => import("../settings/SettingsDialog").then((m) => ({ default: m.SettingsDialog })));
export const DbQueryDialog = lazy(() => import("../dialogs/DbQueryDialog").then((m) => ({ default: m.DbQueryDialog })));

// The station's scan page with its rules, both in the scan page's chunk.
export const StationScanPage = lazy(async () => {
  const [{ ScanPage }, { scanPageRules }] = await Promise.all([import("../pages/scan/ScanPage"), import("../pages/scan/pageRules")]);
  return { default: memo((props: Omit<ScanPageProps, "rules">) => <ScanPage {...props} rules={scanPageRules} />) };
});

// The parts the first screen holds but does not draw at start, fetched once it has rendered so
// that the first alert, menu, tip or busy overlay needs no fetch.
export function preloadFirstScreenParts(): Promise<unknown> {
  return Promise.all([alertDialogPart, busyBackdropPart, databaseMenuPanePart, tooltipPart].map((part) => part.preload()));
}
