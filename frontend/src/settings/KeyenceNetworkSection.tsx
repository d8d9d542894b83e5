import { memo, useEffect, useState } from "react";
import { useI18n } from "../i18n/useI18n";
import { useBusyTask } from "../root/busyTask";
import { applyKeyenceNetplan, getKeyenceNetworkStatus, removeKeyenceNetplan, type KeyenceNetworkStatus, type NetworkInterfaceInfo } from "../commands/scanner";
import { Dropdown } from "../widgets/Dropdown";
import { NetworkIcon, WarningIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { addressAdvice, parseIpv4Cidr, suggestPcAddress } from "./ipv4";
import { useOnOpen } from "./useOnOpen";

export const KeyenceNetworkSection = memo(function KeyenceNetworkSection({
  isOpen,
  HandleOpenLoader,
  HandleOpenAlertDialog,
  keyenceIp,
}: SettingsSectionProps & { keyenceIp: string }) {
  const { t } = useI18n();
  const [status, setStatus] = useState<KeyenceNetworkStatus | null>(null);
  const [chosen, setChosen] = useState("");
  const [address, setAddress] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [loading, setLoading] = useState(false);
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);
  // Reading the status shows the section's own mark, not the overlay.
  const loadingStatus = useBusyTask(setLoading, HandleOpenAlertDialog);

  const refresh = () =>
    loadingStatus(async () => {
      const answer = await getKeyenceNetworkStatus();
      if (!answer || !Array.isArray(answer.interfaces)) return;
      setStatus(answer);
      setChosen((current) => (current !== "" && answer.interfaces.some((i) => i.name === current) ? current : answer.interfaces[0]?.name ?? ""));
    });
  useOnOpen(isOpen, refresh);

  const suggestion = suggestPcAddress(keyenceIp);
  useEffect(() => {
    if (address === "" && suggestion !== "") setAddress(suggestion);
  }, [address, suggestion]);

  if (!status || !status.supported) return null;

  const label = (i: NetworkInterfaceInfo) =>
    `${i.name}${i.is_usb ? ` [${t("keyence.netUsb")}]` : ""} - ${i.is_up ? t("keyence.netUp") : t("keyence.netDown")} - ${i.ipv4.length ? i.ipv4.join(", ") : t("keyence.netNoIp")}`;
  const options = status.interfaces.length ? status.interfaces.map(label) : ["-"];
  const chosenInfo = status.interfaces.find((i) => i.name === chosen);
  const advice = addressAdvice(address, keyenceIp);
  const file = status.netplan_file;

  const act = async (call: () => Promise<string>) => {
    await busy(async () => HandleOpenAlertDialog("success", await call()));
    await refresh();
  };
  const apply = () => {
    if (chosen === "") return HandleOpenAlertDialog("warn", t("keyence.netNeedInterface"));
    if (!parseIpv4Cidr(address)) return HandleOpenAlertDialog("warn", t("keyence.netInvalid"));
    void act(() => applyKeyenceNetplan(chosen, address.trim()));
  };
  const remove = () => {
    setConfirming(false);
    void act(removeKeyenceNetplan);
  };

  const button = "rounded-lg px-3 py-1.5 text-[12px] font-bold disabled:opacity-50";
  return (
    <div className="flex flex-col gap-2 rounded-lg border-2 border-dashed border-violet-300 p-2" data-testid="keyence-network">
      <div className="flex items-center gap-2 font-bold text-gray-800">
        <NetworkIcon size={16} />
        {t("keyence.netTitle")}
      </div>
      <p className="text-[12px] text-gray-500">{t("keyence.netHelp", { file })}</p>
      {!status.pkexec_available && (
        <p className="flex gap-1 rounded bg-amber-50 p-2 text-[12px] text-amber-800">
          <WarningIcon size={14} className="shrink-0" />
          {t("keyence.netNoPkexec")}
        </p>
      )}
      <div className="flex items-end gap-1">
        <Dropdown
          label={t("keyence.netInterface")}
          value={chosenInfo ? label(chosenInfo) : "-"}
          list_value={options}
          HandleValueChange={(text) => setChosen(status.interfaces.find((i) => label(i) === text)?.name ?? "")}
        />
        <button type="button" onClick={() => void refresh()} className={`${button} whitespace-nowrap bg-gray-200 text-gray-700`}>
          {loading ? "…" : t("keyence.netRefresh")}
        </button>
      </div>
      {status.interfaces.length === 0 && <p className="text-[12px] text-amber-700">{t("keyence.netNoInterface")}</p>}
      {chosenInfo && chosenInfo.mac !== "" && <p className="font-mono text-[12px] text-gray-600">MAC {chosenInfo.mac}</p>}
      <label className="flex flex-col gap-1">
        <span className="text-[12px] font-bold text-gray-700">{t("keyence.netPcAddress")}</span>
        <input
          type="text"
          data-testid="keyence-net-address"
          value={address}
          placeholder="172.16.1.1/24"
          onChange={(e) => setAddress(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && e.preventDefault()}
          className="min-h-9 rounded-lg border border-gray-300 bg-white px-2 font-mono text-sm text-gray-800 outline-none focus:border-blue-500"
        />
      </label>
      {suggestion !== "" && suggestion !== address.trim() && (
        <button type="button" onClick={() => setAddress(suggestion)} className={`${button} self-start bg-violet-100 text-violet-800`}>
          {t("keyence.netSuggest", { ip: suggestion })}
        </button>
      )}
      {advice && <p className="text-[12px] text-amber-700" data-testid="keyence-net-advice">{t(`keyence.${advice.key}`, { ip: advice.ip })}</p>}
      {status.netplan_file_exists && <p className="text-[12px] text-green-700">{t("keyence.netFileExists", { file })}</p>}
      {confirming ? (
        <div className="flex flex-col gap-2 rounded bg-red-50 p-2 text-[12px] text-red-800">
          {t("keyence.netRemoveConfirm", { file })}
          <div className="flex gap-2">
            <button type="button" className={`${button} bg-red-600 text-white`} onClick={remove}>{t("keyence.netRemove")}</button>
            <button type="button" className={`${button} bg-gray-500 text-white`} onClick={() => setConfirming(false)}>{t("common.cancel")}</button>
          </div>
        </div>
      ) : (
        <div className="flex gap-2">
          <button type="button" disabled={!status.pkexec_available || chosen === ""} className={`${button} bg-violet-600 text-white`} onClick={apply}>
            {t("keyence.netApply")}
          </button>
          {status.netplan_file_exists && (
            <button type="button" disabled={!status.pkexec_available} className={`${button} border border-red-500 text-red-600`} onClick={() => setConfirming(true)}>
              {t("keyence.netRemove")}
            </button>
          )}
        </div>
      )}
    </div>
  );
});
