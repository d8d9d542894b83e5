import { memo } from "react";
import { useI18n } from "../i18n/useI18n";
import { HomeMenuItems, pageIdOf } from "../nav/pageIds";

export const HomeScreen = memo(function HomeScreen({ HandlePageSelect }: { HandlePageSelect: (value: unknown) => void }) {
  const { t } = useI18n();
  return (
    <div className="absolute inset-x-0 bottom-0 top-8">
      {HomeMenuItems.map((item) => (
        <button
          key={item.id}
          type="button"
          onClick={() => HandlePageSelect(pageIdOf(item))}
          style={{ transform: `translate(calc(-50% + ${item.x}px), calc(-50% + ${item.y}px))` }}
          className="absolute left-1/2 top-1/2 flex h-[120px] w-[320px] flex-col items-center justify-center rounded-2xl bg-[oklch(28.2%_.091_267.935)] text-[36px] font-bold leading-tight text-gray-200 transition-[scale] hover:scale-105"
        >
          <span>{item.code}</span>
          <span>{t(item.nameKey)}</span>
        </button>
      ))}
      <div className="pointer-events-none absolute left-1/2 top-1/2 -translate-x-1/2 -translate-y-1/2 select-none text-[72px] font-bold text-blue-500/50">
        BRYL
      </div>
    </div>
  );
});
