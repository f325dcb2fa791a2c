#pragma once
// The signature install run that confirming the install notice starts.
void RunSignatureInstall();
