import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./index.css";
import { I18nProvider } from "./i18n/I18nProvider";
import { AppRoot } from "./root/AppRoot";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nProvider>
      <AppRoot />
    </I18nProvider>
  </StrictMode>,
);
