// Whether another program holds one of the day's record files open. Scans consult the last
// answer; a check runs at most once at a time, and one asked for meanwhile is dropped.

export const FILE_OPEN_PERIOD_MS = 3000;

export interface FileOpenState {
  checkedAt: number;
  ok: boolean;
  message: string;
}

export interface FileOpenCommands {
  checkFileOperationIsOpen(args: { fileName: string }): Promise<boolean>;
  checkFileBarcodeIsOpen(args: { fileName: string }): Promise<boolean>;
}

export function fileOpenMessage(operationOpen: boolean, fileName: string): string {
  const folder = operationOpen ? "BRYL_Records" : "BRYL_Barcode_Records";
  return `The record file '${folder}/${fileName}' is currently open, please close it before scanning.`;
}

export class FileOpenCheck {
  state: FileOpenState | null = null;
  private running = false;
  // Bumped when the batch is dropped, so that an answer for the old batch is not kept.
  private generation = 0;

  constructor(
    private readonly commands: FileOpenCommands,
    private readonly fileName: () => string,
    private readonly now: () => number = Date.now,
  ) {}

  isStale(now: number): boolean {
    return this.state === null || now - this.state.checkedAt > FILE_OPEN_PERIOD_MS;
  }

  clear(): void {
    this.state = null;
    this.generation++;
  }

  async refresh(): Promise<void> {
    if (this.running) return;
    this.running = true;
    const generation = this.generation;
    try {
      const fileName = this.fileName();
      const asked = (check: (args: { fileName: string }) => Promise<boolean>) =>
        check({ fileName }).then(
          (open) => open === true,
          () => false,
        );
      const [operationOpen, barcodeOpen] = await Promise.all([
        asked((a) => this.commands.checkFileOperationIsOpen(a)),
        asked((a) => this.commands.checkFileBarcodeIsOpen(a)),
      ]);
      if (generation !== this.generation) return;
      this.state = {
        checkedAt: this.now(),
        ok: !operationOpen && !barcodeOpen,
        message: fileOpenMessage(operationOpen, fileName),
      };
    } finally {
      this.running = false;
    }
  }
}
