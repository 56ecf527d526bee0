// The forced password change on a phone, with the shared controls' sheet it is drawn with.

import '@harbex/ui/styles/index.css';
import { PasswordGate } from '../../app/login/PasswordGate';
import './gate.css';

export default function PasswordPage({ onDone }: { onDone: () => void }) {
  return (
    <div className="m-login">
      <PasswordGate onDone={onDone} />
    </div>
  );
}
