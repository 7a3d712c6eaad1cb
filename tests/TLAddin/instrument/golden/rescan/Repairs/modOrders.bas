Attribute VB_Name = "modOrders"
' Orders of the shop; see objBrackwell.LogEvent in the manual.
Option Explicit

Private mlngOrders As Long

Public Sub Main()
    Dim strUser As String
    objBrackwell.LogEvent 16, "Shop", "Repairs", "Orders", "AutoSave", "Main", "Auto save's turn", "Low", 2, "NoFlag"
    objBrackwell.LogEvent 16, "Shop", "Repairs", "Orders", "Save", "Main", "Saving, then ""closing""", "Low", 1, "NoFlag", "strUser", strUser ' first save
End Sub

Public Sub PlaceOrder(ByVal lngQty As Long)
    If lngQty > 0 Then
    objBrackwell.LogEvent 16, "Shop", "Repairs", "Orders", "Placed", "PlaceOrder", " ", "Moderate", 1, "Flag", "mlngOrders", mlngOrders ' copied from OldShop
    End If
    'objBrackwell.LogEvent 16, "Shop", "Repairs", "Orders", "Placed5", "PlaceOrder", "second of that name", "Low", 1, "NoFlag"
    objBrackwell.LogEvent 1x7, "Shop", "Repairs", "Orders", "Cancelled", "Main", "numbers damaged", "Low", 1, "NoFlag"
    objBrackwell.LogEvent 16, "Shop", "Repairs", "Orders", "Broken", "PlaceOrder", "no closing quote, "Low", 1, "NoFlag"
    mlngOrders = mlngOrders + lngQty
End Sub
