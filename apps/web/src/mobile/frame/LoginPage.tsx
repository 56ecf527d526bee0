// The login card on a phone: the one both interfaces use. It is drawn with the shared controls'
// sheet, which the mobile bundle brings in here, on purpose, only when the card is shown.

import '@harbex/ui/styles/index.css';
import { LoginScreen, type LoginScreenProps } from '../../app/login/LoginScreen';
import './gate.css';

export default function LoginPage(props: LoginScreenProps) {
  return (
    <div className="m-login">
      <LoginScreen {...props} />
    </div>
  );
}
