import { memo } from "react";

type Row = Record<string, unknown>;

function rowIdOf(row: Row, idColumn: string): string | null {
  for (const name of [idColumn, "ID", "Id"]) {
    const value = row[name];
    if (value !== undefined && value !== null) return String(value);
  }
  return null;
}

const cellText = (value: unknown) => (value === null || value === undefined ? "" : typeof value === "object" ? JSON.stringify(value) : String(value));

interface DbQueryTableProps {
  rows: Row[];
  idColumn: string;
  selection: string[];
  emptyText: string;
  HandleSelectionChange: (selection: string[]) => void;
}

export const DbQueryTable = memo(function DbQueryTable({ rows, idColumn, selection, emptyText, HandleSelectionChange }: DbQueryTableProps) {
  if (rows.length === 0) {
    return <div className="flex min-h-0 flex-1 items-center justify-center rounded-lg border border-gray-200 text-gray-500">{emptyText}</div>;
  }
  const names = Object.keys(rows[0]);
  const ids = rows.map((row) => rowIdOf(row, idColumn)).filter((id): id is string => id !== null);
  const allSelected = ids.length > 0 && ids.every((id) => selection.includes(id));
  const toggle = (id: string) =>
    HandleSelectionChange(selection.includes(id) ? selection.filter((s) => s !== id) : [...selection, id]);
  return (
    <div className="min-h-0 flex-1 overflow-auto rounded-lg border border-gray-200">
      <table className="w-max min-w-full text-[12px]">
        <thead className="sticky top-0 bg-gray-100">
          <tr>
            <th className="px-2 py-1">
              <input type="checkbox" aria-label="Select all" checked={allSelected} onChange={() => HandleSelectionChange(allSelected ? [] : ids)} />
            </th>
            {names.map((name) => (
              <th key={name} className="whitespace-nowrap px-2 py-1 text-left font-semibold text-gray-700">{name}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => {
            const id = rowIdOf(row, idColumn);
            const selected = id !== null && selection.includes(id);
            return (
              <tr key={id ?? `row-${index}`} className={selected ? "bg-blue-50" : "odd:bg-white even:bg-gray-50"}>
                <td className="px-2 py-1">
                  <input type="checkbox" aria-label={`Select row ${id ?? index}`} disabled={id === null} checked={selected} onChange={() => id !== null && toggle(id)} />
                </td>
                {names.map((name) => (
                  <td key={name} className="whitespace-nowrap px-2 py-1 text-gray-800">{cellText(row[name])}</td>
                ))}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
});
