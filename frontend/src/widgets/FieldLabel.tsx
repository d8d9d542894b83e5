export function FieldLabel({ label, require }: { label?: string; require?: boolean }) {
  return (
    <div className="truncate whitespace-nowrap text-sm font-bold text-gray-700">
      {label}
      {require && <span className="text-red-500">*</span>}
    </div>
  );
}
