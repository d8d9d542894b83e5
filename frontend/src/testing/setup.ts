// The first screen's deferred parts are in before any test renders, as they are moments after the
// window's first render; deferredPart.test.tsx covers the time before.
import { preloadFirstScreenParts } from "../root/lazyParts";

await preloadFirstScreenParts();
