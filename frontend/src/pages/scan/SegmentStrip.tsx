import { memo } from "react";
import type { BatchRow } from "../../commands/station";
import type { Segment } from "./scanRules";

const RUNNING_NUMBER = ":RUNNING_NUMBER:";

type Verdict = "Passed" | "Failed" | "";

interface Box {
  name: string;
  expected: string;
  read: string;
  verdict: Verdict;
}

const verdict = (read: string, passes: boolean): Verdict => (read === "" ? "" : passes ? "Passed" : "Failed");

// Each segment of the typed or read text beside what the loaded record holds for it.
export function segmentBoxes(segments: readonly Segment[], record: BatchRow, scanText: string, digit: number, serials: readonly string[]): Box[] {
  const boxes: Box[] = [];
  let position = 0;
  for (const segment of segments) {
    const read = scanText.slice(position, position + segment.length);
    position += segment.length;
    if (segment.name === RUNNING_NUMBER) continue;
    const expected = record[segment.name] ?? "";
    boxes.push({ name: segment.name, expected, read, verdict: verdict(read, read === expected) });
  }
  if (digit !== 23) {
    const read = scanText.slice(23, 27);
    boxes.push({ name: "In Range", expected: "", read, verdict: verdict(read, serials.includes(read)) });
  }
  return boxes;
}

const looks: Record<Verdict, string> = {
  Passed: "bg-green-500 text-white",
  Failed: "bg-red-500 text-white",
  "": "bg-white text-gray-400",
};

export const SegmentStrip = memo(function SegmentStrip(props: {
  segments: readonly Segment[];
  record: BatchRow;
  scanText: string;
  digit: number;
  serials: readonly string[];
}) {
  const boxes = segmentBoxes(props.segments, props.record, props.scanText, props.digit, props.serials);
  return (
    <div className="flex gap-1 overflow-x-auto" data-testid="segment-strip">
      {boxes.map((box, i) => (
        <div key={i} className="flex min-w-[84px] flex-1 flex-col overflow-hidden rounded-md border border-gray-300 text-center text-[11px]">
          <span className="truncate bg-gray-100 px-1 font-bold text-gray-700" title={box.name}>
            {box.name}
          </span>
          <span className="truncate px-1 text-gray-700">{box.expected}</span>
          <span className="truncate px-1 font-mono text-gray-900">{box.read}</span>
          <span className={`h-5 font-bold ${looks[box.verdict]}`}>{box.verdict}</span>
        </div>
      ))}
    </div>
  );
});
