import { memo, useEffect, useState } from "react";
import {
  getDataentryForm0390,
  getDataForMappingOperation0390,
  readTbBarcodeMatrix,
  readTbMaterData,
  type BarcodeMatrix,
  type MasterDataCell,
} from "../commands/station";
import { errorText } from "../root/types";
import { PrintPage, type PrintPageProps } from "./PrintPage";

// Hands the print page the master data and 2D layouts it needs, as the 0390 page does: from the
// database while it is online, else from the local copies.
export const PrintPageHost = memo(function PrintPageHost(props: Omit<PrintPageProps, "dataEntry" | "dataForMapping">) {
  const [cells, setCells] = useState<MasterDataCell[]>([]);
  const [matrices, setMatrices] = useState<BarcodeMatrix[]>([]);
  const { isDatabaseOnline, HandleOpenAlertDialog } = props;

  useEffect(() => {
    let alive = true;
    (async () => {
      try {
        const loadedCells = isDatabaseOnline ? await getDataForMappingOperation0390() : await readTbMaterData();
        const loadedMatrices = isDatabaseOnline ? await getDataentryForm0390() : await readTbBarcodeMatrix();
        if (!alive) return;
        setCells(loadedCells);
        setMatrices(loadedMatrices);
      } catch (error) {
        if (alive) HandleOpenAlertDialog("error", errorText(error));
      }
    })();
    return () => {
      alive = false;
    };
    // Loaded once per visit of the page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return <PrintPage {...props} dataEntry={matrices} dataForMapping={cells} />;
});
