// The back end as the scan page reaches it.
import { plc, settings, station, steps } from "../../commands";
import type { ScanCommands } from "./scanController";
import type { PlcTriggerCommands } from "./triggerCheck";

export const scanCommands: ScanCommands = {
  getDataBatchSn: station.getDataBatchSn,
  readLogFile: station.readLogFile,
  readTbBarcodeMatrix: station.readTbBarcodeMatrix,
  readJsonLimitFile: station.readJsonLimitFile,
  checkFileOperationIsOpen: station.checkFileOperationIsOpen,
  checkFileBarcodeIsOpen: station.checkFileBarcodeIsOpen,
  getDataentryForm0390: steps.getDataentryForm0390,
  insertBarcodeReading0500: steps.insertBarcodeReading0500,
  insertBarcodeFileFromOperation0500: steps.insertBarcodeFileFromOperation0500,
  updateDbFromOperation0500: steps.updateDbFromOperation0500,
  updateFileFromOperation0500: steps.updateFileFromOperation0500,
  getScannedWarnCriteria: settings.getScannedWarnCriteria,
  getScannedWarnSound: settings.getScannedWarnSound,
  setPlcAlertIo: (on) => plc.setPlcAlertIo({ on }),
  stopPlcConnection: plc.stopPlcConnection,
};

export const plcTriggerCommands: PlcTriggerCommands = {
  isPlcConfigured: plc.isPlcConfigured,
  getPlcConfig: plc.getPlcConfig,
};
