// Tests read every language's texts at once: the dictionaries the page loads on demand are loaded
// before any test runs.
import { loadAllDictionaries } from "../../src/i18n";

await loadAllDictionaries();
