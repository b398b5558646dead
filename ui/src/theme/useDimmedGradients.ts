import { useEffect, useState } from "react";
import { loadDimmedGradients } from "../prefs/dimmedGradients";

export const DIMMED_GRADIENTS_EVENT = "dimmedGradientsChanged";

export function useDimmedGradients(): boolean {
  const [dimmed, setDimmed] = useState(loadDimmedGradients);
  useEffect(() => {
    const onChange = (e: Event) => {
      const detail = (e as CustomEvent).detail;
      setDimmed(typeof detail === "boolean" ? detail : loadDimmedGradients());
    };
    window.addEventListener(DIMMED_GRADIENTS_EVENT, onChange);
    return () => window.removeEventListener(DIMMED_GRADIENTS_EVENT, onChange);
  }, []);
  return dimmed;
}
