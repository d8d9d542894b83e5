import { memo, useState, type FormEvent } from "react";
import { db } from "../commands";
import type { DbConnectionDetail } from "../commands/db";
import { useBusyTask } from "../root/busyTask";
import { ActionButton } from "../widgets/ActionButton";
import { FieldLabel } from "../widgets/FieldLabel";
import { TextField } from "../widgets/TextField";
import { LinkOffIcon } from "../widgets/icons";
import type { SettingsSectionProps } from "./columns";
import { SectionHeading } from "./SectionHeading";
import { useOnOpen } from "./useOnOpen";

const initialForm: DbConnectionDetail = { server: "", port: 1433, user: "", pass: "", database: "" };
const inputClass = "min-h-9 rounded-lg border border-gray-300 bg-white px-3 text-sm text-gray-800 outline-none focus:border-blue-500";

export const DbSettings = memo(function DbSettings({ isOpen, HandleOpenLoader, HandleOpenAlertDialog }: SettingsSectionProps) {
  const [form, setForm] = useState<DbConnectionDetail>(initialForm);
  const set = <K extends keyof DbConnectionDetail>(key: K) => (value: DbConnectionDetail[K]) => setForm((f) => ({ ...f, [key]: value }));
  const busy = useBusyTask(HandleOpenLoader, HandleOpenAlertDialog);

  useOnOpen(isOpen, () =>
    busy(async () => {
      const detail = await db.getDbConfig();
      setForm({ server: detail.server, port: detail.port, user: detail.user, pass: detail.pass, database: detail.database });
    }),
  );

  const save = async (event: FormEvent) => {
    event.preventDefault();
    await busy(async () => {
      const answer = await db.connectDbHandler({ connectionDetail: form });
      if (answer === "Connected successfully") {
        const { server, port, user, database } = form;
        try {
          localStorage.setItem("db_public_config", JSON.stringify({ server, port, user, database }));
        } catch {
          // Only a note for later; the connection is in place either way.
        }
        HandleOpenAlertDialog("success", answer);
      } else {
        HandleOpenAlertDialog("error", "ERROR: " + String(answer));
      }
    });
  };

  return (
    <form onSubmit={save} className="flex flex-col gap-2" data-testid="db-settings">
      <SectionHeading icon={<LinkOffIcon size={18} />}>Database Connection</SectionHeading>
      <div className="flex items-end gap-2">
        <TextField label="Server" value={form.server} HandleValueChange={set("server")} />
        <label className="flex w-20 shrink-0 flex-col gap-1">
          <FieldLabel label="PORT" />
          <input
            type="number"
            aria-label="PORT"
            value={Number.isNaN(form.port) ? "" : form.port}
            onChange={(e) => set("port")(e.target.value === "" ? Number.NaN : Number(e.target.value))}
            className={`${inputClass} w-full text-center`}
          />
        </label>
      </div>
      <TextField label="Username" value={form.user} HandleValueChange={set("user")} />
      <label className="flex flex-col gap-1">
        <FieldLabel label="Password" />
        <input type="password" aria-label="Password" value={form.pass} onChange={(e) => set("pass")(e.target.value)} className={inputClass} />
      </label>
      <TextField label="Database" value={form.database} HandleValueChange={set("database")} />
      <ActionButton text="Save & Connect" type="submit" />
    </form>
  );
});
