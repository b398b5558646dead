// The animation library in its small form: elements animate through `m` inside a
// MotionScope, which brings only the features for animations, exits and gestures (no
// layout or drag animation, which nothing here uses). The full `motion` components would
// put all of the library into the page's script, which the engine receives and parses at
// every start.
import type { ReactNode } from "react";
import { LazyMotion, MotionConfig, domAnimation } from "motion/react";

export { AnimatePresence, m } from "motion/react";

/** Where animated elements may render; honours the system's reduced-motion setting. */
export function MotionScope({ children }: { children: ReactNode }) {
  return (
    <LazyMotion features={domAnimation} strict>
      <MotionConfig reducedMotion="user">{children}</MotionConfig>
    </LazyMotion>
  );
}
