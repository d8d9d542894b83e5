import { memo, useEffect, useRef, useState } from "react";
import { PASS, type ScanRow, type ScanTable } from "./scanTable";

const ROW_HEIGHT = 32;
const SPARE_ROWS = 8;
const headings = ["No.", "2D Barcode Reading", "Batch Number", "Oven Timestamp", "Timestamp", "Exposure Time (Minute)", "Status"];
const widths = "grid-cols-[56px_minmax(0,2.4fr)_minmax(0,1.1fr)_minmax(0,1.3fr)_minmax(0,1.3fr)_minmax(0,1fr)_minmax(0,1.4fr)]";

const Row = memo(function Row({ row, top }: { row: ScanRow; top: number }) {
  const cells = [row.no, row.code, row.batchNumber, row.ovenTimestamp, row.timestamp, row.exposureMinutes];
  return (
    <div
      className={`absolute inset-x-0 grid ${widths} items-center border-b border-gray-200 text-[13px] text-gray-800`}
      style={{ top, height: ROW_HEIGHT }}
      data-testid="scan-row"
    >
      {cells.map((cell, i) => (
        <span key={i} className="truncate px-2" title={cell}>
          {cell}
        </span>
      ))}
      <span className={`truncate px-2 font-bold ${row.status === PASS ? "text-green-600" : "text-red-600"}`} title={row.status}>
        {row.status}
      </span>
    </div>
  );
});

// Only the rows in sight are drawn, so a batch of thousands costs no more per scan than one of ten.
export const ScanTableView = memo(function ScanTableView({ table, length }: { table: ScanTable; length: number }) {
  const box = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 0 });

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    element.scrollTop = element.scrollHeight;
    setView({ top: element.scrollTop, height: element.clientHeight });
  }, [length]);

  const inSight = Math.max(Math.ceil(view.height / ROW_HEIGHT), 24);
  const first = Math.max(0, Math.min(Math.floor(view.top / ROW_HEIGHT), length - inSight) - SPARE_ROWS);
  const last = Math.min(length, first + inSight + 2 * SPARE_ROWS);
  const rows = [];
  for (let i = first; i < last; i++) {
    const row = table.row(i);
    if (row) rows.push(<Row key={row.no} row={row} top={i * ROW_HEIGHT} />);
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-lg border border-gray-300 bg-white">
      <div className={`grid ${widths} bg-[oklch(28.2%_.091_267.935)] text-[13px] font-bold text-gray-100`}>
        {headings.map((heading) => (
          <span key={heading} className="truncate px-2 py-2">
            {heading}
          </span>
        ))}
      </div>
      <div
        ref={box}
        className="relative min-h-0 flex-1 overflow-y-auto"
        data-testid="scan-table"
        onScroll={(e) => setView({ top: e.currentTarget.scrollTop, height: e.currentTarget.clientHeight })}
      >
        <div style={{ height: length * ROW_HEIGHT }} />
        {rows}
      </div>
    </div>
  );
});
