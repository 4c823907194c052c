// The platform account panel's small pieces: a text with a link inside, and a password field.
import { useState, type ReactNode } from "react";
import { TextInput } from "../../components";
import { useTranslator } from "../../state/contexts";

/** A text with its "{{link}}" part as the given element (after the text when it has no such part). */
export function withLink(text: string, link: ReactNode): ReactNode {
  const at = text.indexOf("{{link}}");
  if (at < 0) return (
    <>
      {text} {link}
    </>
  );
  return (
    <>
      {text.slice(0, at)}
      {link}
      {text.slice(at + "{{link}}".length)}
    </>
  );
}

export function PasswordField({
  value,
  onChange,
  placeholder,
  autoComplete,
  onEnter,
  testId,
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  autoComplete: string;
  onEnter?: () => void;
  testId: string;
}) {
  const t = useTranslator();
  const [shown, setShown] = useState(false);
  const label = t(shown ? "platform.hidePassword" : "platform.showPassword");
  return (
    <div className="platform-password">
      <TextInput
        type={shown ? "text" : "password"}
        clearable
        value={value}
        placeholder={placeholder}
        autoComplete={autoComplete}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter" && onEnter) onEnter();
        }}
        data-testid={testId}
      />
      <button type="button" className="platform-password-toggle interactive-press" title={label} aria-label={label} onClick={() => setShown((s) => !s)}>
        <img src={shown ? "/launcher-assets/hide.png" : "/launcher-assets/show.png"} alt="" width={16} height={16} draggable={false} />
      </button>
    </div>
  );
}
