// The state and the flow of the Prepare 2D form, apart from React: the master data and layouts,
// the Part Name's serial look-up and its dialog, one field change after the other, Save and Reset.
// The page renders what it holds and redraws once for each step of a flow, not once per value.
import type { LastSnResult, MasterDataCell } from "../../commands/prepare";
import { runBusyTask, type DrawNow } from "../../root/busyTask";
import type { AlertKind } from "../../root/types";
import type { FiscalYearRow } from "../../steps/dates";
import type { BarcodeMatrix } from "../../steps/matrix";
import { errorText } from "../../steps/operationRecord";
import { nextSerial } from "../../steps/serials";
import { applyFieldChange, applyLastSerial, applyPartChoice } from "./fieldChange";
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
import type { SaveOutcome, SavedInDb } from "./prepareSave";
import type { SerialRequest } from "./SerialDialog";
import { RedrawSignal } from "../../widgets/redrawSignal";

export interface PrepareCommands {
  getDataForMappingOperation0390(): Promise<MasterDataCell[]>;
  readTbMaterData(): Promise<MasterDataCell[]>;
  getDataentryForm0390(): Promise<BarcodeMatrix[]>;
  readTbBarcodeMatrix(): Promise<BarcodeMatrix[]>;
  resolveLastSn0390(args: { partNumber: string }): Promise<LastSnResult>;
  reconnectDb(): Promise<unknown>;
  savePreparedBatch(payload: Record<string, string>, online: boolean, savedBefore: SavedInDb | null): Promise<SaveOutcome>;
}

export interface PrepareDeps {
  commands: PrepareCommands;
  isDatabaseOnline(): boolean;
  alert(kind: AlertKind, message: unknown): void;
  loader(on: boolean): void;
  t(key: string, values?: Record<string, string | number>): string;
  now(): string;
  // Draws the part's serial and a Save's end as soon as the answers are in; the plain call without.
  drawNow?: DrawNow;
}

const run = (draw: () => void) => draw();

export class PrepareController {
  loaded = false;
  masterCells: MasterDataCell[] = [];
  matrices: BarcodeMatrix[] = [];
  years: FiscalYearRow[] = [];
  digit = "";
  form: PrepareFormValues = {};
  errorFields: string[] = [];
  shakeCounter = 0;
  // Flips at every Save that empties the form and at every Reset: the panel is built anew.
  generation = false;
  serialRequest: SerialRequest | null = null;
  serialBusy = false;
  serialStatus = "";

  // The batch the database took while its record-file row failed: the next Save skips its insert.
  private savedInDb: SavedInDb | null = null;
  // A load whose page was closed, or that a newer load replaced, keeps nothing.
  private loadRun = 0;

  constructor(private readonly deps: PrepareDeps) {}

  private readonly drawNow: DrawNow = (draw) => (this.deps.drawNow ?? run)(draw);

  private readonly redraw = new RedrawSignal();
  subscribe = this.redraw.subscribe;
  getVersion = this.redraw.getVersion;
  // Moves on only when a load brings the master data, the layouts and the fiscal years.
  getMasterCells = (): MasterDataCell[] => this.masterCells;

  close(): void {
    this.loadRun++;
  }

  private changed(): void {
    this.redraw.now();
  }

  async load(): Promise<void> {
    const { commands, alert, loader } = this.deps;
    const run = ++this.loadRun;
    await runBusyTask(loader, alert, async () => {
      const online = this.deps.isDatabaseOnline();
      const cells = online ? await commands.getDataForMappingOperation0390() : await commands.readTbMaterData();
      const layouts = online ? await commands.getDataentryForm0390() : await commands.readTbBarcodeMatrix();
      if (run !== this.loadRun) return;
      this.masterCells = cells;
      this.matrices = layouts;
      this.years = fiscalYearsOf(cells);
      this.loaded = true;
      this.changed();
    });
  }

  change(field: string, value: string): void {
    if (field === "Part Name") {
      void this.choosePart(value);
      return;
    }
    const outcome = applyFieldChange(this.form, field, value, { cells: this.masterCells, years: this.years, digit: this.digit, revise: false });
    if (outcome.warning) this.deps.alert("warn", outcome.warning);
    this.form = outcome.form;
    this.changed();
  }

  async choosePart(value: string): Promise<void> {
    const { commands, alert, loader, t } = this.deps;
    const row = partRow(this.masterCells, value);
    const partDigit = digitOfMatrixName(row.matrixName);
    this.form = applyPartChoice(this.form, value, row);
    if (!layoutForDigit(this.matrices, partDigit)) {
      this.digit = "";
      this.changed();
      alert("error", t("prepare0390.noLayout", { part: value, matrix: row.matrixName }));
      return;
    }
    this.digit = partDigit;
    this.changed();
    const request: SerialRequest = {
      partName: value,
      partNumber: row.partNumber,
      factoryCode: row.factoryCode,
      partRevision: row.partRevision,
      fipgName: row.fipgName,
      fipgCode: row.fipgCode,
      newDigit: partDigit,
    };
    await runBusyTask(loader, alert, async () => {
      const answer = await commands.resolveLastSn0390({ partNumber: row.partNumber });
      if (partDigit === NO_SERIAL_DIGIT) return;
      if (answer.found && answer.last_sn !== "") {
        const form = applyLastSerial(this.form, answer.last_sn, nextSerial(answer.last_sn), partDigit);
        return () => {
          this.form = form;
          this.changed();
        };
      }
      return () => {
        this.serialStatus = "";
        this.serialRequest = request;
        this.changed();
      };
    }, (error) => {
      // A part with serials asks for one in its dialog, which shows why the look-up failed.
      if (partDigit === NO_SERIAL_DIGIT) {
        alert("error", errorText(error));
      } else {
        this.serialStatus = errorText(error);
        this.serialRequest = request;
        this.changed();
      }
    }, this.drawNow);
  }

  useSerial(serial: string): void {
    const request = this.serialRequest;
    if (!request) return;
    this.form = applyLastSerial(this.form, serial, nextSerial(serial), request.newDigit);
    this.serialRequest = null;
    this.serialStatus = "";
    this.changed();
  }

  async reconnect(): Promise<void> {
    const request = this.serialRequest;
    if (!request) return;
    const { commands, t } = this.deps;
    this.serialBusy = true;
    this.changed();
    try {
      try {
        await commands.reconnectDb();
      } catch (error) {
        this.serialStatus = errorText(error);
        this.changed();
      }
      const answer = await commands.resolveLastSn0390({ partNumber: request.partNumber });
      if (answer.found && answer.last_sn !== "") {
        this.form = applyLastSerial(this.form, answer.last_sn, nextSerial(answer.last_sn), request.newDigit);
        this.serialRequest = null;
        this.serialStatus = "";
      } else {
        this.serialStatus = t("serial0390.stillMissing");
      }
    } catch (error) {
      this.serialStatus = errorText(error);
    } finally {
      this.serialBusy = false;
      this.changed();
    }
  }

  cancelSerial(): void {
    this.serialRequest = null;
    this.serialStatus = "";
    this.changed();
  }

  private refuse(fields: string[]): void {
    this.errorFields = fields;
    this.shakeCounter++;
    this.changed();
  }

  private emptyForm(): void {
    this.form = {};
    // A form that shows no refusal keeps its (empty) list, so its fields are not drawn again.
    if (this.errorFields.length > 0) this.errorFields = [];
    this.savedInDb = null;
  }

  async save(): Promise<void> {
    const { commands, alert, loader, t } = this.deps;
    // Every failure of the save comes back as its outcome: the overlay's error alert is for none of them.
    await runBusyTask(loader, alert, async () => {
      const form = this.form;
      const layout = layoutForDigit(this.matrices, this.digit);
      if (!layout) {
        alert("error", t("prepare0390.noLayout", { part: form["Part Name"] ?? "", matrix: this.digit }));
        return;
      }
      const missing = missingRequiredFields(layout, form);
      if (missing.length > 0) {
        this.refuse(missing);
        return;
      }
      const quantityAsked = layoutFields(layout).some((f) => f.name === "2D Barcode Quantity");
      if (quantityAsked && !isLabelQuantity(form["2D Barcode Quantity"])) {
        this.refuse(["2D Barcode Quantity"]);
        alert("error", t("prepare0390.quantityInvalid"));
        return;
      }
      // A form that shows no refusal is not drawn again: that redraw would hold up the answers.
      if (this.errorFields.length > 0 || this.shakeCounter !== 0) {
        this.errorFields = [];
        this.shakeCounter = 0;
        this.changed();
      }
      const payload = buildPreparePayload(form, layout, this.deps.now());
      const outcome = await commands.savePreparedBatch(payload, this.deps.isDatabaseOnline(), this.savedInDb);
      return () => this.showSaved(outcome);
    }, undefined, this.drawNow);
  }

  private showSaved(outcome: SaveOutcome): void {
    const { alert, t } = this.deps;
    switch (outcome.kind) {
      case "saved":
      case "keptForResync":
        this.emptyForm();
        this.generation = true;
        this.changed();
        if (outcome.kind === "saved") alert("success", "Saving data successfully.");
        else alert("warn", t("prepare0390.keptForResync", { error: outcome.dbError }));
        break;
      case "fileFailedAfterDb":
        this.savedInDb = outcome.saved;
        alert("error", t("prepare0390.fileFailedAfterDb", { error: outcome.fileError }));
        break;
      case "failed":
        alert("error", outcome.error);
        break;
    }
  }

  reset(): void {
    this.emptyForm();
    this.generation = !this.generation;
    this.changed();
  }
}
