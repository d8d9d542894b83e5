// Test batches of the B-27 demo layout for the scan page: their operation row in the database
// seed and in the day's operation record file, and their 2D codes by serial position.
const columns = [
  "Part Name", "Part Number", "Factory Code", "Production Order Number", "Batch Number", "Part Number Revision", "Shift",
  "Cover Material Name", "Cover Material Code", "Stamping Date", "Stamping Date Code", "Passivation Date",
  "Passivation Date Code", "Plotting M/C no.", "Plotting M/C no. Code", "Plotting Date", "Plotting Date Code", "Tool no.",
  "Oven Machine no.", "Re-Oven Baking", "2D Barcode Quantity", "Start Serial no.", "Last Serial no.", "Product Quantity",
  "End Serial no.", "FIPG Material Name", "FIPG Material Code", "Prepare 2D Date", "Prepare 2D By", "PSA Supplier",
  "PSA Supplier Code", "Fiscal WW of FVMI", "Aluminum Mill Supplier", "Aluminum Mill Supplier Code", "Reserved for Supplier",
  "UV Spec", "UV Spec Code", "UV no.", "Input 2D Barcode (Start)", "Input 2D Barcode (End)", "Oven Time Out Record",
  "Oven Time Out Record By", "2D Barcode Reading", "EXP_TIME_Last 2DSCAN", "EXP_TIME_Last 2DSCAN By",
  "ExposureTime(Minute)_2D", "MBB Packing Time Record by Serial", "MBB Packing Time Record By", "ExposureTime(Minute)_MBB",
  "Created_At", "Flag",
];
const BASE34 = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ";

const pad = (n) => String(n).padStart(2, "0");
export const localTime = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

function serial(n) {
  let text = "";
  for (let i = 0; i < 4; i++, n = Math.floor(n / 34)) text = BASE34[n % 34] + text;
  return text;
}

let nextId = 1;

// `ovenMinutesAgo`: the batch left the oven that long before `now`; `quantity` labels.
export function scanBatch(number, now, ovenMinutesAgo, quantity = 40) {
  const prefix = "DM27000002" + "F2" + "B" + "6L16" + "37" + "DA" + "SC";
  const code = (i) => prefix + serial(i);
  const values = {
    "Part Name": "DEMO COVER 27",
    "Part Number": "DM27000002",
    "Factory Code": "F2",
    "Batch Number": number,
    "Part Number Revision": "B",
    "Cover Material Code": "SC",
    "Stamping Date Code": "6L16",
    "2D Barcode Quantity": String(quantity),
    "Start Serial no.": serial(1),
    "End Serial no.": serial(quantity),
    "PSA Supplier Code": "DA",
    "Fiscal WW of FVMI": "37",
    "Input 2D Barcode (Start)": code(1),
    "Input 2D Barcode (End)": code(quantity),
    "Oven Time Out Record": localTime(new Date(now.getTime() - ovenMinutesAgo * 60000)),
  };
  return {
    id: nextId++,
    number,
    values,
    code,
    month: `${now.getFullYear()}-${pad(now.getMonth() + 1)}`,
    fileName: `Record_${now.getFullYear()}_${pad(now.getMonth() + 1)}_${pad(now.getDate())}.csv`,
  };
}

// Inserted in this order into an empty table, the batches get the IDs 1, 2, 3...
export function operationSeed(batches) {
  return batches
    .map((batch) => {
      const names = Object.keys(batch.values);
      return `INSERT INTO [BRYL].[dbo].[tb_operation_data] (${names.map((n) => `[${n}]`).join(", ")}) VALUES (${names
        .map((n) => `N'${batch.values[n]}'`)
        .join(", ")});`;
    })
    .join("\n");
}

const cell = (value) => (value ? `"=""${value}"""` : "");

export function operationRecordFile(batches) {
  const rows = batches.map((batch) =>
    columns.map((name) => cell(name === "Flag" ? "db-on" : name === "Created_At" ? batch.values["Oven Time Out Record"] : batch.values[name])).join(","),
  );
  return [columns.join(","), ...rows].join("\n") + "\n";
}
